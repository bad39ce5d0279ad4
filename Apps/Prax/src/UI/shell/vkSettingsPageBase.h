#pragma once

#include <QWidget>

namespace Vostrek {
namespace UI {

// A page of the settings dialog that is told when to load, apply, discard
// and restore its values. Each does nothing here. Owned by the dialog's page
// stack; GUI thread.
class SettingsPageBase : public QWidget
{
    Q_OBJECT

public:
    explicit SettingsPageBase(QWidget *parent = nullptr);
    ~SettingsPageBase() override;

public slots:
    virtual void initialize();
    virtual void apply();
    virtual void cancel();
    virtual void revert();
};

} // namespace UI
} // namespace Vostrek
