#pragma once

#include <QColor>
#include <QSize>
#include <QString>
#include <QVector>
#include <QVector3D>

namespace ProjectGen {

// What the caller asks for. Everything the generator makes follows from
// these values alone: no clock, no outside randomness.
struct GenOptions
{
    QSize size{64, 48};
    int viewCount = 2;
    int frameCount = 3;
    int partCount = 7;
    int lightCount = 3;
    quint32 seed = 1;
    // Samples per pixel along each axis; coverage at silhouettes comes in
    // steps of 1 / samplesPerAxis².
    int samplesPerAxis = 3;
};

// The project-wide data the exporter writes on the project element.
struct ProjectDesc
{
    QString name;
    QString creator;
    QString creatorVersion;
    QString creationDate;
    QString exporter;
    QString exportedFrom;
    QString exporterVersion;
    QString zrnName;
    QSize size;
    bool reflectionsEnabled = true;
    bool texturesEnabled = true;
    bool locked = false;
};

struct CameraDesc
{
    QVector3D position;
    QVector3D target;
    QVector3D up{0.0f, 1.0f, 0.0f};
    float verticalFovDegrees = 30.0f;
};

// A view's pass images live under its name, which is also its exporter
// identifier; the camera is the generator's own and has no place in the
// project documents.
struct ViewDesc
{
    int identifier = 0;
    QString name;
    int startFrame = 1;
    int endFrame = 1;
    CameraDesc camera;
};

enum class Shape { Cylinder, Sphere, Box };

// Geometry in product space: y up, the product stands on y = 0 and turns
// about the y axis.
struct ShapeDesc
{
    Shape shape = Shape::Cylinder;
    // Cylinder: axis along y through x = z = 0.
    float radius = 1.0f;
    float y0 = 0.0f;
    float y1 = 1.0f;
    bool capBottom = true;
    bool capTop = true;
    // Cylinder side limited to an angle range (degrees about y, 0 facing +z);
    // a range of 360 or more is the full side.
    float angleFrom = -180.0f;
    float angleTo = 180.0f;
    // Sphere centre, or box corners.
    QVector3D centre;
    QVector3D boxMin;
    QVector3D boxMax;
};

struct PartDesc
{
    int identifier = 0;
    QString name;
    QString zarnIdentifier;
    QString generatedFrom;
    float opacity = 1.0f;   // the Assets.xml "transparency" is 1 − opacity
    bool locked = false;
    bool hidden = false;
    // Suggested look data for the later project: a plain material colour
    // and reflectivity that suit the part.
    QColor suggestedColor;
    float suggestedReflectivity = 1.0f;
    // Surface properties the passes are rendered with.
    float reflectionStrength = 0.0f;
    float roughness = 0.3f;
    float specular = 0.3f;
    float shininess = 40.0f;
    ShapeDesc shape;
};

struct LightDesc
{
    int identifier = 0;
    QString name;
    QString zarnIdentifier;
    QString generatedFrom;
    QString groupIdents;
    // The look's suggested light state; the passes themselves are rendered
    // with white light, since the renderer multiplies the colour in.
    QColor color;
    float intensity = 1.0f;
    QVector3D position;     // world space
    float radius = 0.3f;    // size of the emitter, for soft shadows
    float strength = 1.0f;  // brightness the passes are rendered with
};

// The whole synthetic export: the project element, views, parts and lights,
// in the order the exporter lists them.
struct SceneDescription
{
    GenOptions options;
    ProjectDesc project;
    QVector<ViewDesc> views;
    QVector<PartDesc> parts;
    QVector<LightDesc> lights;

    // Fails (false and a readable reason) on options out of range.
    static bool make(const GenOptions &options, SceneDescription *scene, QString *error);

    // Degrees the product has turned at a frame of a view (turntable).
    float turntableDegrees(const ViewDesc &view, int frame) const;
};

enum class PassKind { Project, Part, Light };

// Pass names as the renderer asks for them.
extern const char *const kProjectPassNames[6];
extern const char *const kPartPassNames[3];
extern const char *const kLightPassNames[2];

// Archive entry of a pass image. `object` is the part's or light's exporter
// identifier and is ignored for project passes.
QString passEntryName(PassKind kind, const QString &view, const QString &object, const QString &pass, int frame);

} // namespace ProjectGen
