/*
 * Gives every settings page event empty default behaviour, so a deriving page overrides only those
 * it needs.
 */
#include "UI/shell/vkSettingsPageBase.h"

namespace Vostrek {
namespace UI {

SettingsPageBase::SettingsPageBase(QWidget *parent)
    : QWidget(parent)
{
}

SettingsPageBase::~SettingsPageBase() = default;

void SettingsPageBase::initialize()
{
}

void SettingsPageBase::apply()
{
}

void SettingsPageBase::cancel()
{
}

void SettingsPageBase::revert()
{
}

} // namespace UI
} // namespace Vostrek
