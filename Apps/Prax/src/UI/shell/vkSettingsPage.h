#pragma once

#include "UI/shell/vkSettingsPageBase.h"

class QSettings;

namespace Vostrek {
namespace UI {

// A settings page whose values live in the application's settings: loaded
// when the dialog adds it, saved on OK, reloaded from the defaults on
// Restore Defaults (never written then). The defaults object is not owned
// and may be null.
class SettingsPage : public SettingsPageBase
{
    Q_OBJECT

public:
    SettingsPage(QSettings *defaults, QWidget *parent = nullptr);
    ~SettingsPage() override;

    void initialize() override;
    void apply() override;
    void cancel() override;
    void revert() override;

    virtual void load(QSettings &settings);
    virtual void save(QSettings &settings);

protected:
    QSettings *defaults() const { return m_defaults; }

private:
    QSettings *m_defaults;
};

} // namespace UI
} // namespace Vostrek
