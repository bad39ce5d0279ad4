#pragma once

// Forward declarations of the widget library's classes.
namespace Vostrek {
namespace Colour {
class TransformI;
}
namespace UI {
class BubbleWidget;
class ColorControl;
class ColorWheel;
class DialogProgressManager;
class DisclosureButton;
class DropAcceptingListWidget;
class FilenameField;
class IColorControlClient;
class LogSlider;
class ProgressManager;
class ProgressTask;
class ProgressWidget;
class SearchField;
class Slider;
class VerticalLayout;
template <class Base>
class DropAcceptingWidget;
} // namespace UI
} // namespace Vostrek
