#pragma once

#include "UI/common/vkIActionTarget.h"
#include "UI/shell/vkPropertySettingsPage.h"

#include <property/vkIPropertyEditorDelegate.h>

#include <QVector>

namespace Vostrek {
namespace PropertyUI {
class Property;
} // namespace PropertyUI
} // namespace Vostrek

namespace Prax {

// The preferences' Textures page: texture referencing and the texture cache
// sizes. Like the General page it keeps its values in fields until OK;
// saving recomputes the texture cache limits at once.
class TextureSettingsPage : public PropertySettingsPage,
                            public Vostrek::UI::IActionTarget,
                            public Vostrek::PropertyUI::IPropertyEditorDelegate
{
    Q_OBJECT

public:
    static constexpr quint32 kMinCacheSizeMB = 128;
    static constexpr quint32 kMaxRamCacheSizeMB = 32768;
    static constexpr quint32 kMaxGpuCacheSizeMB = 4096;

    TextureSettingsPage(QSettings *defaults, QWidget *parent = nullptr);

    void load(QSettings &settings) override;
    void save(QSettings &settings) override;
    void setValue(Vostrek::PropertyUI::Property *property, const QVariant &value, ChangeFlags flags) override;
    QVariant value(Vostrek::PropertyUI::Property *property) override;
    void setActive(bool active) override;
    void refreshEditors();

    Vostrek::PropertyUI::Property *ramSizeProperty() const { return m_ramSizeProperty; }
    Vostrek::PropertyUI::Property *gpuSizeProperty() const { return m_gpuSizeProperty; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void updateSizeProperty(Vostrek::PropertyUI::Property *property, quint32 value, quint32 maximum);

    bool m_autoReload = true;
    bool m_deepCompare = false;
    bool m_enableOnImport = true;
    bool m_overrideCacheSize = false;
    quint32 m_ramCacheSizeMB = 1024;
    quint32 m_gpuCacheSizeMB = 512;
    Vostrek::PropertyUI::Property *m_ramSizeProperty = nullptr;
    Vostrek::PropertyUI::Property *m_gpuSizeProperty = nullptr;
};

} // namespace Prax
