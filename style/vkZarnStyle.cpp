#include "style/vkZarnStyle.h"

#include "style/vkSpinBoxFilter.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QSpinBox>
#include <QStyleOptionComboBox>
#include <QTabBar>

namespace Vostrek {
namespace UI {

namespace {

// The sheet names its images without a folder; the file URL makes Qt resolve
// them against the sheet's own resource folder.
const char kStyleSheetUrl[] = "file:///:/Resources/ZarnStyle/stylesheet.css";

// Once per process, whichever style object gets there first, so that a sheet
// replaced later by the application is never overwritten.
bool s_isStyleSheetApplied = false;

void setSolid(QPalette &palette, QPalette::ColorRole role, const QColor &enabled, const QColor &disabled)
{
    palette.setBrush(QPalette::Active, role, enabled);
    palette.setBrush(QPalette::Inactive, role, enabled);
    palette.setBrush(QPalette::Disabled, role, disabled);
}

QPalette makePalette()
{
    // Roles not set below, the window background among them, keep what Qt
    // derives from this button grey.
    QPalette palette(QColor(48, 48, 48));
    setSolid(palette, QPalette::Button, QColor(96, 96, 96), QColor(96, 96, 96));
    setSolid(palette, QPalette::Base, QColor(55, 55, 55), QColor(55, 55, 55));
    setSolid(palette, QPalette::AlternateBase, QColor(45, 45, 45), QColor(45, 45, 45));
    setSolid(palette, QPalette::Highlight, QColor(247, 147, 30), QColor(247, 147, 30));
    setSolid(palette, QPalette::HighlightedText, QColor(30, 30, 30), QColor(30, 30, 30));
    const QColor text(200, 200, 200);
    const QColor disabledText(120, 120, 120);
    for (QPalette::ColorRole role : {QPalette::Text, QPalette::WindowText, QPalette::BrightText, QPalette::ButtonText})
        setSolid(palette, role, text, disabledText);
    return palette;
}

bool isSpinBox(const QWidget *widget)
{
    return qobject_cast<const QSpinBox *>(widget) || qobject_cast<const QDoubleSpinBox *>(widget);
}

} // namespace

ZarnStyle::ZarnStyle()
    : QProxyStyle(QStringLiteral("Fusion"))
    , m_palette(makePalette())
{
}

void ZarnStyle::polish(QWidget *widget)
{
    QProxyStyle::polish(widget);
    if (auto *tabBar = qobject_cast<QTabBar *>(widget)) {
        tabBar->setDocumentMode(true);
        return;
    }
    if (isSpinBox(widget))
        widget->installEventFilter(SpinBoxFilter::instance());
}

void ZarnStyle::unpolish(QWidget *widget)
{
    QProxyStyle::unpolish(widget);
    // A tab bar keeps its document mode.
    if (isSpinBox(widget))
        widget->removeEventFilter(SpinBoxFilter::instance());
}

void ZarnStyle::polish(QApplication *application)
{
    QProxyStyle::polish(application);
    // Qt polishes a null application when the style is asked for before the
    // application exists; start-up polishes the real one explicitly later.
    if (!application || s_isStyleSheetApplied)
        return;
    s_isStyleSheetApplied = true;
    application->setStyleSheet(QLatin1String(kStyleSheetUrl));
}

void ZarnStyle::polish(QPalette &palette)
{
    palette = m_palette;
}

QPalette ZarnStyle::standardPalette() const
{
    return m_palette;
}

int ZarnStyle::styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                         QStyleHintReturn *returnData) const
{
    switch (hint) {
    case SH_EtchDisabledText:
    case SH_DitherDisabledText:
        return 0;
    case SH_Menu_SubMenuPopupDelay:
        return 1;
    case SH_ComboBox_Popup:
        // A list popup for a plain combo box, none for an editable one.
        if (const auto *comboBox = qstyleoption_cast<const QStyleOptionComboBox *>(option))
            return comboBox->editable ? 0 : 1;
        return 0;
    case SH_ToolButton_PopupDelay:
        return 200;
    case SH_DialogButtonLayout:
        return QDialogButtonBox::MacLayout;
    case SH_FormLayoutLabelAlignment:
        return Qt::AlignRight;
    default:
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
}

} // namespace UI
} // namespace Vostrek
