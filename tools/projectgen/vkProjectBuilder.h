#pragma once

#include "vkSceneDescription.h"

#include <QByteArray>
#include <QString>

namespace Prax {
class Project;
}

namespace ProjectGen {

// Fills a Prax::Project with what a synthetic export and a designer's work
// on it would hold: the exporter's description, views, parts and lights of
// the scene, and user data on top (textures, swatches, materials, part and
// light groups with their trees, a filter with one built-in effect, rules
// and several looks). Everything follows from the scene alone.
class ProjectBuilder
{
public:
    // Names and identifiers of the user data, for whoever checks a project.
    static const int kOriginalLookId = 1;
    static const char *const kLookNames[4];
    static const char *const kFilterName;
    static const char *const kEffectType;
    // The filter's vignette: radius and opacity as the builder sets them,
    // softness the effect's default.
    static constexpr float kVignetteRadius = 0.6f;
    static constexpr float kVignetteOpacity = 0.5f;
    static constexpr float kVignetteSoftness = 0.05f;
    static const char *const kStripesTextureFile;
    static const char *const kLogoTextureFile;

    // Fills an empty project. maxDepth is the largest depth of all depth
    // passes. The filter's effect comes from the effect registry: the
    // built-in effect files are read when the registry knows none yet.
    // False with a reason when the project is not empty or the effect
    // cannot be made.
    static bool build(const SceneDescription &scene, float maxDepth, Prax::Project *project, QString *error);

    // Fills an empty project with what the exporter alone writes (the
    // description, views, parts and lights) and nothing a designer adds:
    // the start of renderer tests and tools that set their own looks.
    static bool buildExport(const SceneDescription &scene, float maxDepth, Prax::Project *project, QString *error);

    // Gives the working look's part states the scene's suggested colour and
    // reflectivity and its light states the scene's light colours, as the
    // effective values the renderer reads (no materials in the project).
    static void dressWorkingLook(const SceneDescription &scene, Prax::Project *project);

    // The texture images as PNG bytes: a stripe pattern for the label, and
    // a round badge with transparent surroundings for the decal.
    static QByteArray stripesPng();
    static QByteArray logoPng();
};

} // namespace ProjectGen
