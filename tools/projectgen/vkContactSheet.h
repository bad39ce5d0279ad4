#pragma once

#include "vkPassRenderer.h"

#include <QImage>

namespace ProjectGen {

// Pictures of a frame's passes for a person to judge: a preview that
// combines the passes roughly as the product's renderer does, and a sheet
// of labelled tiles, one per pass image. Text needs a QGuiApplication.
class ContactSheet
{
public:
    // How the parts' surfaces are painted: `Marked` stripes the label so
    // that its surface coordinates show; `AsOpened` gives every part its
    // plain suggested colour and adds the looks' vignette, as the generated
    // project opens.
    enum class Surfaces { Marked, AsOpened };

    // The combined picture, with each part in its suggested colour and each
    // light in its suggested colour and intensity; sRGB encoded.
    static QImage preview(const SceneDescription &scene, const FramePasses &passes,
                          Surfaces surfaces = Surfaces::Marked);

    // One tile per pass image, `tileWidth` pixels wide, preview first.
    static QImage sheet(const SceneDescription &scene, const FramePasses &passes, int tileWidth);

    // A pass image as an 8-bit picture: depth scaled by the frame's largest
    // depth, surface coordinates in red and green over their coverage.
    static QImage toDisplayImage(const PassImage &image, float maxDepth);
};

} // namespace ProjectGen
