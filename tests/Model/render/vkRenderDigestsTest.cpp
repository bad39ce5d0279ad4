/*
 * Checks how RenderDigests::compute turns a render's inputs into separate digests for the other
 * parts, the interactive part, the lights and the output. One test takes the digests of a small
 * scene before and after an edit and compares which of them changed; the other rebuilds a digest
 * byte by byte to pin down its layout. Neither uses a GL context.
 */
#include "Model/looks/vkFilter.h"
#include "Model/looks/vkLightState.h"
#include "Model/looks/vkLook.h"
#include "Model/looks/vkPartState.h"
#include "Model/objects/vkLight.h"
#include "Model/objects/vkMaterial.h"
#include "Model/objects/vkPart.h"
#include "Model/objects/vkView.h"
#include "Model/render/vkRenderDigests.h"

#include <vkHash.h>

#include <gtest/gtest.h>

#include <functional>

namespace {

using Prax::RenderDigests;

// A look with two parts, the second of them interactive, and one light. The inputs share these
// objects, so an edit made through first, second or light shows in the next compute without being
// copied back.
struct Scene
{
    Prax::LookSP look = Prax::LookSP::create();
    Prax::PartStateSP first;
    Prax::PartStateSP second;
    Prax::LightStateSP light;
    Prax::ViewSP view = Prax::ViewSP::create();
    // Set up exactly like view, so the "view" case passes only if the digests tell views apart by
    // identity.
    Prax::ViewSP otherView = Prax::ViewSP::create();
    RenderDigests::Inputs inputs;

    Scene()
    {
        first = Prax::PartStateSP::create(Prax::PartSP::create());
        second = Prax::PartStateSP::create(Prax::PartSP::create());
        first->effectiveMaterial = Prax::MaterialSP::create();
        second->effectiveMaterial = Prax::MaterialSP::create();
        light = Prax::LightStateSP::create(Prax::LightSP::create());
        light->effectiveColor = QVector4D(1, 1, 1, 1);
        look->partStates = {first, second};
        look->lightStates = {light};
        inputs.look = look;
        inputs.interactivePart = second;
        inputs.view = view;
        inputs.frame = 1;
    }
};

// Which digests an edit changes decides which stages rerun.
TEST(RenderDigestsTest, EachEditChangesItsDigestsOnly)
{
    struct Case {
        const char *name;
        std::function<void(Scene &)> edit;
        // What must change, in the order of the digests: other parts, interactive part, lights,
        // output.
        bool parts, interactive, lights, output;
    };
    // The output digest changes with every real edit, since the output is built from all the rest.
    // Clearing the interactive part changes both part digests, as the second part moves from one
    // to the other, but leaves the lights alone. View, frame, options and output size enter all
    // four.
    const Case cases[] = {
        {"nothing", [](Scene &) {}, false, false, false, false},
        {"filter", [](Scene &s) { s.inputs.filter = Prax::FilterSP::create(); }, false, false, false, true},
        {"render output", [](Scene &s) { s.inputs.renderOutput = 5; }, false, false, false, true},
        {"debug buffer", [](Scene &s) { s.inputs.debugFramebuffer = 3; }, false, false, false, true},
        {"sRGB output", [](Scene &s) { s.inputs.outputSRGB = true; }, false, false, false, true},
        {"watermark image", [](Scene &s) { s.inputs.watermarkSerial = 1; }, false, false, false, true},
        {"premultiplied alpha", [](Scene &s) { s.inputs.premultiplyAlpha = true; }, false, false, false, true},
        {"watermark switch", [](Scene &s) { s.inputs.showWatermark = true; }, false, false, false, true},
        {"light colour", [](Scene &s) { s.light->effectiveColor = QVector4D(1, 0, 0, 1); }, false, false, true, true},
        {"light muted", [](Scene &s) { s.light->enabled = false; }, false, false, true, true},
        {"other part's material", [](Scene &s) { s.first->effectiveMaterial->reflectivity = 0.5f; }, true, false,
         false, true},
        {"interactive part's material", [](Scene &s) { s.second->effectiveMaterial->reflectivity = 0.5f; }, false,
         true, false, true},
        {"other part's opacity", [](Scene &s) { s.first->part->opacity = 0.5f; }, true, false, false, true},
        {"interactive part's opacity", [](Scene &s) { s.second->part->opacity = 0.5f; }, false, true, false, true},
        {"no interactive part", [](Scene &s) { s.inputs.interactivePart.clear(); }, true, true, false, true},
        {"view", [](Scene &s) { s.inputs.view = s.otherView; }, true, true, true, true},
        {"frame", [](Scene &s) { s.inputs.frame = 2; }, true, true, true, true},
        {"options", [](Scene &s) { s.inputs.renderOptions = 0x7ff; }, true, true, true, true},
        {"output size", [](Scene &s) { s.inputs.outputSizeSerial = 1; }, true, true, true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new scene for each case keeps one edit from leaking into the next.
        Scene scene;
        const RenderDigests before = RenderDigests::compute(scene.inputs);
        c.edit(scene);
        const RenderDigests after = RenderDigests::compute(scene.inputs);
        // Comparing the change itself with the flag fails in both directions: a missed change
        // would leave a stale image, a needless one would rerun a stage.
        EXPECT_EQ(before.parts != after.parts, c.parts);
        EXPECT_EQ(before.interactivePart != after.interactivePart, c.interactive);
        EXPECT_EQ(before.lights != after.lights, c.lights);
        EXPECT_EQ(before.output != after.output, c.output);
    }
}

// Integers enter as four bytes, least significant first; the view as its
// eight-byte identity hash (0 without a view).
TEST(RenderDigestsTest, EmptyLookDigestsFromTheIntegersAlone)
{
    RenderDigests::Inputs inputs;
    inputs.look = Prax::LookSP::create();
    // Four different bytes make the byte order visible: 0x01020304 must enter as 4, 3, 2, 1.
    inputs.frame = 0x01020304;
    inputs.renderOptions = -1;
    inputs.outputSizeSerial = 2;
    const RenderDigests digests = RenderDigests::compute(inputs);

    // The order is options (-1, four 0xff bytes), output size serial (2), then frame. Moving or
    // adding a field in compute changes the digests and has to be matched here.
    const char ints[] = {'\xff', '\xff', '\xff', '\xff', 2, 0, 0, 0, 4, 3, 2, 1};
    Vostrek::Base::Hash parts;
    // The length is passed explicitly because the data contains zero bytes.
    parts.append(ints, 12);
    // Stands for the missing view and must be eight bytes wide; a plain 0 would be an int.
    parts.append(quint64(0));
    EXPECT_EQ(digests.parts, parts.value());
    // Both part digests start from the same integers and view, so with no parts to add they come
    // out equal.
    EXPECT_EQ(digests.interactivePart, parts.value());
    EXPECT_NE(digests.parts, 0u);
}

} // namespace
