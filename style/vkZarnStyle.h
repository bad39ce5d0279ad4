#pragma once

#include <QPalette>
#include <QProxyStyle>

namespace Vostrek {
namespace UI {

// The application's dark style over Fusion: its own palette, tab bars in
// document mode, press-and-drag spin boxes, a few hints after Mac habits and
// the application style sheet. Qt owns it once it is the application style;
// GUI thread only.
class ZarnStyle : public QProxyStyle
{
public:
    ZarnStyle();

    void polish(QWidget *widget) override;
    void unpolish(QWidget *widget) override;
    // Sets the style sheet the first time any instance polishes a real
    // application, and never again in this process.
    void polish(QApplication *application) override;
    void polish(QPalette &palette) override;
    using QProxyStyle::unpolish;

    QPalette standardPalette() const override;
    int styleHint(StyleHint hint, const QStyleOption *option = nullptr, const QWidget *widget = nullptr,
                  QStyleHintReturn *returnData = nullptr) const override;

private:
    QPalette m_palette;
};

} // namespace UI
} // namespace Vostrek
