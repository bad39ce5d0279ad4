/*
 * Builds the description of a pump bottle scene from a set of options: cameras, parts with shape
 * and surface values, and lights. SceneDescription::make first checks the options, then fills
 * views, parts and lights in a local scene and hands it over only when complete. The first parts
 * and lights come from fixed tables and the rest are computed, with one seeded random generator
 * shared by the beads. Identifiers start at 1 within each list, and short identifiers are derived
 * from the names. Two helpers give the turntable angle of a frame and the archive path of a pass
 * image.
 */
#include "vkSceneDescription.h"

#include <QtMath>

#include <random>

namespace ProjectGen {

const char *const kProjectPassNames[6] = {"Alpha", "Depth", "EnvMask", "ReflCoef", "Roughness", "Normals"};
const char *const kPartPassNames[3] = {"UV", "ReflShading", "RefrShading"};
const char *const kLightPassNames[2] = {"LightPass", "Unaffected"};

namespace {

const int kMaxSize = 4096;
// One limit shared by views, frames, parts and lights; each is checked separately, so their
// product can be far larger.
const int kMaxCount = 200;

// Sets only radius, height range and end caps. The angle range keeps the defaults of ShapeDesc
// unless the caller changes it, as the label does.
ShapeDesc cylinder(float radius, float y0, float y1, bool capBottom, bool capTop)
{
    ShapeDesc s;
    s.shape = Shape::Cylinder;
    s.radius = radius;
    s.y0 = y0;
    s.y1 = y1;
    s.capBottom = capBottom;
    s.capTop = capTop;
    return s;
}

// A pump bottle: clear body with coloured liquid inside, a wrap-around label,
// a base ring, neck, cap and spout. Parts beyond these are beads lying on the
// floor around the bottle.
QVector<PartDesc> bottleParts()
{
    QVector<PartDesc> parts;
    // The returned reference points into the vector, and the next append may move the elements.
    // Finish setting a part's values before adding another one.
    auto add = [&parts](const QString &name, const QColor &colour, const ShapeDesc &shape) -> PartDesc & {
        PartDesc p;
        p.name = name;
        p.suggestedColor = colour;
        p.shape = shape;
        parts.append(p);
        return parts.last();
    };

    // Open at the bottom: the base ends at the same height, 0.15, with a closed top of radius 0.93
    // that covers the body's radius of 0.9.
    PartDesc &body = add(QStringLiteral("Body"), QColor(200, 225, 235), cylinder(0.9f, 0.15f, 2.2f, false, true));
    body.opacity = 0.35f;
    body.reflectionStrength = 0.9f;
    body.roughness = 0.04f;
    body.specular = 1.0f;
    body.shininess = 60.0f;
    body.suggestedReflectivity = 1.0f;

    PartDesc &cap = add(QStringLiteral("Cap"), QColor(40, 40, 46), cylinder(0.42f, 2.45f, 2.85f, false, true));
    cap.reflectionStrength = 0.25f;
    cap.roughness = 0.35f;
    cap.specular = 0.6f;
    cap.shininess = 30.0f;

    // The radius is 0.015 larger than the body's, which keeps the label just outside the wall
    // instead of in the same surface. From -110 to 110 degrees it covers 220 degrees and leaves
    // 140 bare.
    ShapeDesc labelShape = cylinder(0.915f, 0.55f, 1.7f, false, false);
    labelShape.angleFrom = -110.0f;
    labelShape.angleTo = 110.0f;
    PartDesc &label = add(QStringLiteral("Label"), QColor(230, 200, 60), labelShape);
    label.roughness = 0.6f;
    label.specular = 0.12f;
    label.shininess = 12.0f;
    label.suggestedReflectivity = 0.5f;

    PartDesc &base = add(QStringLiteral("Base"), QColor(70, 110, 160), cylinder(0.93f, 0.0f, 0.15f, false, true));
    base.reflectionStrength = 0.3f;
    base.roughness = 0.2f;
    base.specular = 0.5f;
    base.shininess = 50.0f;

    PartDesc &neck = add(QStringLiteral("Neck"), QColor(180, 180, 190), cylinder(0.32f, 2.2f, 2.45f, false, false));
    neck.reflectionStrength = 0.5f;
    neck.roughness = 0.15f;
    neck.specular = 0.7f;
    neck.shininess = 90.0f;

    // Stays inside the body on every side: radius 0.8 against 0.9, top at 1.55 against 2.2.
    // Starting at 0.17 keeps it 0.02 above the top of the base, so the surfaces do not coincide.
    PartDesc &liquid = add(QStringLiteral("Liquid"), QColor(60, 170, 90), cylinder(0.8f, 0.17f, 1.55f, false, true));
    liquid.roughness = 0.05f;
    liquid.specular = 0.3f;
    liquid.shininess = 80.0f;

    ShapeDesc spoutShape;
    spoutShape.shape = Shape::Box;
    // Begins on the bottle's axis inside the cap and, with the cap's radius at 0.42, sticks out by
    // 0.53. Its heights, 2.72 to 2.84, lie within the cap's 2.45 to 2.85.
    spoutShape.boxMin = QVector3D(0.0f, 2.72f, -0.07f);
    spoutShape.boxMax = QVector3D(0.95f, 2.84f, 0.07f);
    PartDesc &spout = add(QStringLiteral("Spout"), QColor(235, 235, 235), spoutShape);
    spout.roughness = 0.3f;
    spout.specular = 0.4f;
    spout.shininess = 40.0f;

    return parts;
}

// Every bead takes its values from the generator passed in, so its look depends on the beads made
// before it. Adding or removing a draw here changes all later beads for the same seed.
PartDesc bead(int index, std::mt19937 &random)
{
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    PartDesc p;
    p.name = QStringLiteral("Bead %1").arg(index + 1);
    const float angle = qDegreesToRadians(200.0f + 47.0f * index + 10.0f * unit(random));
    // Bead 0 lies 1.7 to 1.9 from the axis, bead 1 2.2 to 2.4 and bead 2 2.7 to 2.9, then the
    // pattern repeats. With a radius of at most 0.26, even the nearest stays clear of the base,
    // whose radius is 0.93.
    const float distance = 1.7f + 0.5f * float(index % 3) + 0.2f * unit(random);
    const float radius = 0.16f + 0.1f * unit(random);
    p.shape.shape = Shape::Sphere;
    p.shape.radius = radius;
    // The height of the centre equals the radius, so the sphere just touches the floor at height
    // 0.
    p.shape.centre = QVector3D(distance * qSin(angle), radius, distance * qCos(angle));
    p.suggestedColor = QColor::fromHsvF(unit(random), 0.55 + 0.3 * unit(random), 0.8);
    p.reflectionStrength = 0.4f;
    p.roughness = 0.1f + 0.3f * unit(random);
    p.specular = 0.6f;
    p.shininess = 70.0f;
    return p;
}

QVector<LightDesc> studioLights(int count)
{
    struct Preset {
        const char *name;
        QColor colour;
        float intensity;
        QVector3D position;
        float strength;
    };
    const Preset presets[] = {
        {"Key Light", QColor(255, 244, 224), 1.0f, QVector3D(4.5f, 6.0f, 5.0f), 0.9f},
        {"Fill Light", QColor(205, 222, 255), 0.6f, QVector3D(-5.5f, 3.5f, 3.5f), 0.5f},
        {"Rim Light", QColor(255, 255, 255), 0.8f, QVector3D(-1.5f, 5.0f, -5.5f), 0.75f},
    };
    QVector<LightDesc> lights;
    for (int i = 0; i < count; ++i) {
        LightDesc l;
        // Must match the number of presets; later lights are placed on a circle of radius 6
        // instead.
        if (i < 3) {
            l.name = QString::fromLatin1(presets[i].name);
            l.color = presets[i].colour;
            l.intensity = presets[i].intensity;
            l.position = presets[i].position;
            l.strength = presets[i].strength;
        } else {
            const float angle = qDegreesToRadians(30.0f + 67.0f * i);
            l.name = QStringLiteral("Accent Light %1").arg(i - 2);
            // fmod keeps the hue below 1, the upper limit of fromHsvF: light 8 would have 1.04 and
            // gets 0.04.
            l.color = QColor::fromHsvF(std::fmod(0.13 * i, 1.0), 0.25, 1.0);
            l.intensity = 0.5f;
            l.position = QVector3D(6.0f * qSin(angle), 2.5f + float(i % 3), 6.0f * qCos(angle));
            l.strength = 0.35f;
        }
        lights.append(l);
    }
    return lights;
}

// Keeps letters and digits only, so "Key Light" becomes "KeyLight". Names that differ only in
// spaces or punctuation would give the same result, so new names need to differ in more than that.
QString identFromName(const QString &name)
{
    QString ident;
    for (const QChar c : name) {
        if (c.isLetterOrNumber())
            ident.append(c);
    }
    return ident;
}

} // namespace

// On failure the target scene is untouched, since it is assigned only at the very end. The error
// pointer may be null; the scene pointer may not. Views and frames need at least one each, while
// parts and lights may be zero.
bool SceneDescription::make(const GenOptions &options, SceneDescription *scene, QString *error)
{
    auto fail = [error](const QString &text) {
        if (error)
            *error = text;
        return false;
    };
    if (!scene)
        return fail(QStringLiteral("No scene to fill."));
    if (options.size.width() < 1 || options.size.height() < 1 || options.size.width() > kMaxSize
        || options.size.height() > kMaxSize)
        return fail(QStringLiteral("The image size must be between 1 and %1 pixels on each side.").arg(kMaxSize));
    if (options.viewCount < 1 || options.viewCount > kMaxCount)
        return fail(QStringLiteral("The number of views must be between 1 and %1.").arg(kMaxCount));
    if (options.frameCount < 1 || options.frameCount > kMaxCount)
        return fail(QStringLiteral("The number of frames must be between 1 and %1.").arg(kMaxCount));
    if (options.partCount < 0 || options.partCount > kMaxCount)
        return fail(QStringLiteral("The number of parts must be between 0 and %1.").arg(kMaxCount));
    if (options.lightCount < 0 || options.lightCount > kMaxCount)
        return fail(QStringLiteral("The number of lights must be between 0 and %1.").arg(kMaxCount));
    if (options.samplesPerAxis < 1 || options.samplesPerAxis > 8)
        return fail(QStringLiteral("The samples per axis must be between 1 and 8."));

    SceneDescription s;
    s.options = options;
    std::mt19937 random(options.seed);

    s.project.name = QStringLiteral("Pump Bottle");
    s.project.creator = QStringLiteral("vkprojectgen");
    s.project.creatorVersion = QStringLiteral("1.0");
    // A fixed text and not the clock, so runs with the same options describe the same project.
    s.project.creationDate = QStringLiteral("2024-01-15T10:00:00");
    s.project.exporter = QStringLiteral("vkprojectgen");
    s.project.exportedFrom = QStringLiteral("pumpbottle.scene");
    // Not an old exporter version, so the depth pass reads as not inverted.
    s.project.exporterVersion = QStringLiteral("2.0");
    s.project.zrnName = QStringLiteral("PumpBottle");
    s.project.size = options.size;

    const char *const viewNames[] = {"Front", "ThreeQuarter", "Side", "High", "Back"};
    for (int i = 0; i < options.viewCount; ++i) {
        ViewDesc v;
        v.identifier = i + 1;
        v.name = i < 5 ? QString::fromLatin1(viewNames[i]) : QStringLiteral("View%1").arg(i + 1);
        v.startFrame = 1;
        v.endFrame = options.frameCount;
        // The first view looks from azimuth 0; the next ones follow at 40, 95, 150 and 205
        // degrees, and so on in steps of 55.
        const float azimuth = qDegreesToRadians(i == 0 ? 0.0f : 40.0f + 55.0f * (i - 1));
        const float distance = 8.2f + 0.4f * (i % 2);
        // The fourth view, "High", is raised to 7.0; the others alternate between 2.6 and 3.8.
        const float height = i == 3 ? 7.0f : 2.6f + 1.2f * (i % 2);
        v.camera.position = QVector3D(distance * qSin(azimuth), height, distance * qCos(azimuth));
        v.camera.target = QVector3D(0.0f, 1.4f, 0.0f);
        v.camera.verticalFovDegrees = 30.0f;
        s.views.append(v);
    }

    const QVector<PartDesc> bottle = bottleParts();
    for (int i = 0; i < options.partCount; ++i) {
        // The order of bottleParts decides what a small count contains: 3 gives body, cap and
        // label. Beads start after the seven bottle parts, so part 8 is "Bead 1".
        PartDesc p = i < bottle.size() ? bottle.at(i) : bead(i - bottle.size(), random);
        p.identifier = i + 1;
        p.zarnIdentifier = identFromName(p.name);
        p.generatedFrom = QStringLiteral("pumpbottle.scene:") + p.zarnIdentifier;
        s.parts.append(p);
    }

    s.lights = studioLights(options.lightCount);
    for (int i = 0; i < s.lights.size(); ++i) {
        LightDesc &l = s.lights[i];
        l.identifier = i + 1;
        l.zarnIdentifier = identFromName(l.name);
        l.generatedFrom = QStringLiteral("pumpbottle.scene:") + l.zarnIdentifier;
    }

    *scene = s;
    return true;
}

// Relative to the view's first frame, which is at 0 degrees; with a start of 1, frame 3 is at 24.
// A full turn takes 30 frames, so frame 31 looks like frame 1. The frame is not checked against
// the view's range.
float SceneDescription::turntableDegrees(const ViewDesc &view, int frame) const
{
    return 12.0f * float(frame - view.startFrame);
}

QString passEntryName(PassKind kind, const QString &view, const QString &object, const QString &pass, int frame)
{
    // Pads to at least four digits: frame 7 gives "_0007.png", and longer numbers are kept whole.
    const QString suffix = QStringLiteral("_%1.png").arg(frame, 4, 10, QLatin1Char('0'));
    switch (kind) {
    case PassKind::Project:
        // Project passes belong to the whole view, so the object name is ignored here; the other
        // two kinds use it as a folder.
        return QStringLiteral("Views/") + view + QStringLiteral("/ProjectPasses/") + pass + suffix;
    case PassKind::Part:
        return QStringLiteral("Views/") + view + QStringLiteral("/Materials/") + object + QLatin1Char('/') + pass + suffix;
    case PassKind::Light:
        return QStringLiteral("Views/") + view + QStringLiteral("/Lights/") + object + QLatin1Char('/') + pass + suffix;
    }
    return QString();
}

} // namespace ProjectGen
