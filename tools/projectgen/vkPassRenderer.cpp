/*
 * Ray traces each view and frame of a scene and stores the result as separate pass images.
 * `renderFrame` sets up a `FrameContext`, then runs one task per pixel row; for each pixel
 * `shadeSample` adds every camera sample to a `PixelSums`, which is then rounded into the image
 * buffers. Tasks share only read-only data and write to their own rows, so no locks are needed.
 * `renderAll` renders, encodes and hands on one frame at a time, so only one frame's images are
 * held at once.
 */
#include "vkPassRenderer.h"

#include <Imath/half.h>

#include <QPointF>
#include <QtConcurrent>
#include <QtEndian>
#include <QtMath>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <random>

namespace ProjectGen {

namespace {

struct V3
{
    float x = 0.0f, y = 0.0f, z = 0.0f;
    V3() = default;
    V3(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}
    explicit V3(const QVector3D &v) : x(v.x()), y(v.y()), z(v.z()) {}
    V3 operator+(const V3 &o) const { return {x + o.x, y + o.y, z + o.z}; }
    V3 operator-(const V3 &o) const { return {x - o.x, y - o.y, z - o.z}; }
    V3 operator*(float s) const { return {x * s, y * s, z * s}; }
    V3 operator-() const { return {-x, -y, -z}; }
};

float dot(const V3 &a, const V3 &b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
V3 cross(const V3 &a, const V3 &b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
float length(const V3 &a) { return std::sqrt(dot(a, a)); }
V3 normalized(const V3 &a)
{
    const float l = length(a);
    return l > 0.0f ? a * (1.0f / l) : a;
}

// Directions must have unit length: `mayHit`, `hitSphere` and `traceEnvironment` leave out the
// division by d·d, and hit distances are compared as lengths.
struct Ray
{
    V3 o, d;
};

const float kInfinity = std::numeric_limits<float>::infinity();
// Serves both as the offset of secondary rays from a surface and as their smallest accepted
// distance, so that rounding doesn't let a surface hit or shadow itself.
const float kEpsilon = 1e-3f;
const float kDomeRadius = 14.0f;
// Codes below zero stand beside part indices in `Hit::part`, so `part >= 0` is the test for a real
// part. As an `exclude` argument none of them matches a part, so nothing is left out.
const int kNoHit = -1;
const int kFloor = -2;
const int kDome = -3;

const float kFloorAlbedo = 0.6f;
const float kDomeAlbedo = 0.35f;
const float kFloorReflection = 0.35f;
const float kFloorRoughness = 0.12f;
const float kRefractiveIndex = 1.15f;
// Lights are as bright as asked at this distance from the product's centre.
const V3 kProductCentre(0.0f, 1.4f, 0.0f);

struct Hit
{
    float t = kInfinity;
    int part = kNoHit;
    V3 n;       // world space, facing the incoming ray
    float u = 0.0f, v = 0.0f;
};

// Turntable rotation of the product about y.
struct Turn
{
    float c = 1.0f, s = 0.0f;
    // The two rotations undo each other. At a quarter turn (c = 0, s = 1) the world's +x becomes
    // the product's +z, and `toWorld` brings it back. Lengths don't change, so a distance found in
    // product space also holds in world space.
    V3 toProduct(const V3 &w) const { return {w.x * c - w.z * s, w.y, w.x * s + w.z * c}; }
    V3 toWorld(const V3 &p) const { return {p.x * c + p.z * s, p.y, -p.x * s + p.z * c}; }
};

struct Bound
{
    V3 centre;
    float radius = 0.0f;
};

// A sphere around the shape, for quick rejection. A cylinder of radius 3 and height 8 gets radius
// sqrt(9 + 16) = 5 about its middle, even when only part of its side exists. The small margin
// keeps rounding from rejecting a grazing hit.
Bound boundOf(const ShapeDesc &s)
{
    switch (s.shape) {
    case Shape::Cylinder: {
        const float half = 0.5f * (s.y1 - s.y0);
        return {V3(0.0f, 0.5f * (s.y0 + s.y1), 0.0f), std::sqrt(s.radius * s.radius + half * half) + 1e-3f};
    }
    case Shape::Sphere:
        return {V3(s.centre), s.radius + 1e-3f};
    case Shape::Box: {
        const V3 lo(s.boxMin), hi(s.boxMax);
        return {(lo + hi) * 0.5f, 0.5f * length(hi - lo) + 1e-3f};
    }
    }
    return {};
}

// May say yes for a ray that misses the shape, but a no must be certain, as the exact test is then
// skipped.
bool mayHit(const Bound &b, const Ray &r, float tMax)
{
    const V3 oc = r.o - b.centre;
    const float bb = dot(oc, r.d);
    const float c = dot(oc, oc) - b.radius * b.radius;
    // The origin is outside the sphere and the ray points away from its centre.
    if (c > 0.0f && bb > 0.0f)
        return false;
    const float disc = bb * bb - c;
    if (disc < 0.0f)
        return false;
    // The entry point must be nearer than the best hit so far. From inside the sphere it is
    // negative, so the shape is always tested.
    return -bb - std::sqrt(disc) < tMax;
}

// Intersections in product space; on a hit they narrow *t and fill the
// product-space normal and the surface coordinate.
bool hitCylinder(const ShapeDesc &s, const Ray &r, float tMin, float *t, V3 *n, float *u, float *v)
{
    bool found = false;
    const bool fullSide = s.angleTo - s.angleFrom >= 360.0f;
    const float a = r.d.x * r.d.x + r.d.z * r.d.z;
    // A ray parallel to the axis cannot cross the side, and `a` is a divisor below.
    if (a > 1e-12f) {
        const float b = 2.0f * (r.o.x * r.d.x + r.o.z * r.d.z);
        const float c = r.o.x * r.o.x + r.o.z * r.o.z - s.radius * s.radius;
        const float disc = b * b - 4.0f * a * c;
        if (disc >= 0.0f) {
            const float sq = std::sqrt(disc);
            // With `a` positive the nearer root comes first, so the first one accepted is the
            // closest. The second still matters: a ray can enter over the rim or through the open
            // part of the side and meet the far wall.
            const float roots[2] = {(-b - sq) / (2.0f * a), (-b + sq) / (2.0f * a)};
            for (float root : roots) {
                if (root <= tMin || root >= *t)
                    continue;
                const float y = r.o.y + root * r.d.y;
                if (y < s.y0 || y > s.y1)
                    continue;
                const float px = r.o.x + root * r.d.x;
                const float pz = r.o.z + root * r.d.z;
                // Degrees run from -180 to 180, with 0 at +z and 90 at +x, and a partial side's
                // limits are compared in that range. On a side from -60 to 60, an angle of 30
                // gives u = 90 / 120 = 0.75; on a full one it gives 210 / 360 = 0.58.
                const float angle = qRadiansToDegrees(std::atan2(px, pz));
                if (!fullSide && (angle < s.angleFrom || angle > s.angleTo))
                    continue;
                *t = root;
                *n = V3(px / s.radius, 0.0f, pz / s.radius);
                *u = fullSide ? (angle + 180.0f) / 360.0f : (angle - s.angleFrom) / (s.angleTo - s.angleFrom);
                *v = (y - s.y0) / (s.y1 - s.y0);
                found = true;
                break;
            }
        }
    }
    if (std::fabs(r.d.y) > 1e-9f) {
        const struct {
            bool on;
            float y;
            float ny;
        } caps[2] = {{s.capBottom, s.y0, -1.0f}, {s.capTop, s.y1, 1.0f}};
        // The caps test against `*t` as already narrowed by the side, so a cap replaces a side hit
        // only when it is nearer. Either cap can be switched off, which leaves the cylinder open
        // at that end.
        for (const auto &cap : caps) {
            if (!cap.on)
                continue;
            const float tc = (cap.y - r.o.y) / r.d.y;
            if (tc <= tMin || tc >= *t)
                continue;
            const float px = r.o.x + tc * r.d.x;
            const float pz = r.o.z + tc * r.d.z;
            if (px * px + pz * pz > s.radius * s.radius)
                continue;
            *t = tc;
            *n = V3(0.0f, cap.ny, 0.0f);
            *u = 0.5f + px / (2.0f * s.radius);
            *v = 0.5f + pz / (2.0f * s.radius);
            found = true;
        }
    }
    return found;
}

bool hitSphere(const ShapeDesc &s, const Ray &r, float tMin, float *t, V3 *n, float *u, float *v)
{
    const V3 oc = r.o - V3(s.centre);
    // The quadratic with its factor of 2 cancelled, which holds only because the direction has
    // unit length.
    const float b = dot(oc, r.d);
    const float c = dot(oc, oc) - s.radius * s.radius;
    const float disc = b * b - c;
    if (disc < 0.0f)
        return false;
    const float sq = std::sqrt(disc);
    float root = -b - sq;
    // When the near crossing is behind the start, as for an origin inside the sphere, the far one
    // is taken.
    if (root <= tMin)
        root = -b + sq;
    if (root <= tMin || root >= *t)
        return false;
    *t = root;
    // Surface coordinates come from the normal: u = 0.5 faces +z, and v runs from 0 at the bottom
    // to 1 at the top. Clamping n.y keeps `asin` from returning NaN when rounding takes it just
    // past 1.
    const V3 p = r.o + r.d * root;
    *n = normalized(p - V3(s.centre));
    *u = 0.5f + std::atan2(n->x, n->z) / (2.0f * float(M_PI));
    *v = 0.5f + std::asin(std::max(-1.0f, std::min(1.0f, n->y))) / float(M_PI);
    return true;
}

bool hitBox(const ShapeDesc &s, const Ray &r, float tMin, float *t, V3 *n, float *u, float *v)
{
    const float lo[3] = {s.boxMin.x(), s.boxMin.y(), s.boxMin.z()};
    const float hi[3] = {s.boxMax.x(), s.boxMax.y(), s.boxMax.z()};
    const float o[3] = {r.o.x, r.o.y, r.o.z};
    const float d[3] = {r.d.x, r.d.y, r.d.z};
    float tNear = -kInfinity, tFar = kInfinity;
    int nearAxis = 0, farAxis = 0;
    // Clips the ray against the three pairs of faces and keeps the overlap of the intervals. From
    // (-2, 0.5, 0.5) along +x, a unit box at the origin gives 2..3 for x and no limit for y and z,
    // so the ray enters at 2 through an x face. An empty overlap is a miss.
    for (int i = 0; i < 3; ++i) {
        // Parallel to this pair of faces: the ray is between them for its whole length or never,
        // and dividing would give no usable distance.
        if (std::fabs(d[i]) < 1e-12f) {
            if (o[i] < lo[i] || o[i] > hi[i])
                return false;
            continue;
        }
        float t0 = (lo[i] - o[i]) / d[i];
        float t1 = (hi[i] - o[i]) / d[i];
        if (t0 > t1)
            std::swap(t0, t1);
        if (t0 > tNear) {
            tNear = t0;
            nearAxis = i;
        }
        if (t1 < tFar) {
            tFar = t1;
            farAxis = i;
        }
        if (tNear > tFar)
            return false;
    }
    float root = tNear;
    int axis = nearAxis;
    // From inside the box the entry lies behind the start, so the exit face is used.
    if (root <= tMin) {
        root = tFar;
        axis = farAxis;
    }
    if (root <= tMin || root >= *t)
        return false;
    *t = root;
    const V3 p = r.o + r.d * root;
    const float pv[3] = {p.x, p.y, p.z};
    float nv[3] = {0.0f, 0.0f, 0.0f};
    // Points against the ray for an entry and for an exit face alike.
    nv[axis] = d[axis] > 0.0f ? -1.0f : 1.0f;
    *n = V3(nv[0], nv[1], nv[2]);
    // The other two axes in cyclic order: on a y face, u follows z and v follows x.
    const int a1 = (axis + 1) % 3, a2 = (axis + 2) % 3;
    *u = (pv[a1] - lo[a1]) / (hi[a1] - lo[a1]);
    *v = (pv[a2] - lo[a2]) / (hi[a2] - lo[a2]);
    return true;
}

bool hitShape(const ShapeDesc &s, const Ray &r, float tMin, float *t, V3 *n, float *u, float *v)
{
    switch (s.shape) {
    case Shape::Cylinder:
        return hitCylinder(s, r, tMin, t, n, u, v);
    case Shape::Sphere:
        return hitSphere(s, r, tMin, t, n, u, v);
    case Shape::Box:
        return hitBox(s, r, tMin, t, n, u, v);
    }
    return false;
}

// Clamps before rounding, so sums above 1 saturate rather than wrap; 0.5 becomes 32768.
quint16 q16(float value)
{
    return quint16(std::lround(std::max(0.0f, std::min(1.0f, value)) * 65535.0f));
}

quint8 q8(float value)
{
    return quint8(std::lround(std::max(0.0f, std::min(1.0f, value)) * 255.0f));
}

// `index` counts 16-bit samples from the start of the row, not bytes or pixels.
void put16(char *row, int index, quint16 value)
{
    qToBigEndian<quint16>(value, row + 2 * index);
}

// Everything fixed for one view and frame, shared read-only by the row tasks.
struct FrameContext
{
    const SceneDescription *scene = nullptr;
    const QVector<QPointF> *pixelSamples = nullptr;
    const QVector<QPointF> *lightSamples = nullptr;
    QVector<Bound> bounds;
    Turn turn;
    V3 eye, forward, right, up;
    float tanHalf = 0.0f;
    float aspect = 1.0f;
    int width = 0, height = 0;

    // Finds the nearest part along a world-space ray. The ray is turned into product space once
    // instead of turning every shape, and `t` shrinks with each hit, so later parts must be nearer
    // to count. `exclude` leaves out one part, so that a surface doesn't mirror or show itself.
    Hit traceParts(const Ray &world, float tMin, float tMax, int exclude) const
    {
        const Ray r{turn.toProduct(world.o), turn.toProduct(world.d)};
        Hit hit;
        float t = tMax;
        const QVector<PartDesc> &parts = scene->parts;
        for (int i = 0; i < parts.size(); ++i) {
            if (i == exclude || !mayHit(bounds.at(i), r, t))
                continue;
            V3 n;
            float u = 0.0f, v = 0.0f;
            const bool found = hitShape(parts.at(i).shape, r, tMin, &t, &n, &u, &v);
            if (found) {
                hit.t = t;
                hit.part = i;
                hit.n = n;
                hit.u = u;
                hit.v = v;
            }
        }
        // Back to world space, then flipped if needed, so that shading can rely on a normal that
        // faces the ray even on an inner wall.
        if (hit.part != kNoHit) {
            hit.n = turn.toWorld(hit.n);
            if (dot(hit.n, world.d) > 0.0f)
                hit.n = -hit.n;
        }
        return hit;
    }

    // The floor disc and the studio dome around it; every ray ends on one.
    static Hit traceEnvironment(const Ray &r)
    {
        Hit hit;
        // The floor is the plane y = 0: from a height of 2 with d.y = -0.5 it is reached at t = 4.
        // Nearly level rays are left to the dome, which avoids a division by almost zero.
        if (r.d.y < -1e-6f) {
            const float t = -r.o.y / r.d.y;
            const V3 p = r.o + r.d * t;
            if (p.x * p.x + p.z * p.z < kDomeRadius * kDomeRadius) {
                hit.t = t;
                hit.part = kFloor;
                hit.n = V3(0.0f, 1.0f, 0.0f);
                return hit;
            }
        }
        const float b = dot(r.o, r.d);
        const float c = dot(r.o, r.o) - kDomeRadius * kDomeRadius;
        // The far crossing of the sphere, which is the one ahead of an origin inside the dome.
        const float t = -b + std::sqrt(std::max(0.0f, b * b - c));
        hit.t = t;
        hit.part = kDome;
        hit.n = normalized(-(r.o + r.d * t));
        return hit;
    }

    // Share of a light's rays that reach it: opaque parts block, clear ones
    // let their transparency through.
    float transmission(const V3 &from, const V3 &towards, float distance) const
    {
        const Ray r{turn.toProduct(from), turn.toProduct(towards)};
        float passed = 1.0f;
        const QVector<PartDesc> &parts = scene->parts;
        for (int i = 0; i < parts.size(); ++i) {
            if (!mayHit(bounds.at(i), r, distance))
                continue;
            // Starting at the light's distance leaves out parts behind the light.
            float t = distance;
            V3 n;
            float u = 0.0f, v = 0.0f;
            const bool found = hitShape(parts.at(i).shape, r, kEpsilon, &t, &n, &u, &v);
            if (found) {
                // Each part counts once, however many of its walls the ray crosses. Parts of
                // opacity 0.3 and 0.5 let 0.7 * 0.5 = 0.35 through; a single opaque one ends the
                // search.
                passed *= 1.0f - parts.at(i).opacity;
                if (passed <= 0.0f)
                    return 0.0f;
            }
        }
        return passed;
    }

    Ray cameraRay(float px, float py) const
    {
        // The field of view is vertical, so the aspect widens x only. The image centre gives 0 for
        // both offsets, and y is flipped because rows count downwards while `up` points upwards.
        const float sx = (px / float(width) * 2.0f - 1.0f) * tanHalf * aspect;
        const float sy = (1.0f - py / float(height) * 2.0f) * tanHalf;
        return {eye, normalized(forward + right * sx + up * sy)};
    }
};

// Per-pixel sums, reused across the pixels of one row.
struct PixelSums
{
    QVector<float> coverage, uSum, vSum;       // per part
    QVector<float> refl, refr;                 // per part: u·w, v·w, w
    QVector<float> lightPass, unaffected;      // per light
    float alpha = 0.0f, env = 0.0f, coef = 0.0f, rough = 0.0f;
    float normal[3] = {0.0f, 0.0f, 0.0f};
    float depthSum = 0.0f;
    int depthCount = 0;

    PixelSums(int parts, int lights)
        : coverage(parts), uSum(parts), vSum(parts), refl(3 * parts), refr(3 * parts), lightPass(lights),
          unaffected(lights)
    {
    }

    void clear()
    {
        coverage.fill(0.0f);
        uSum.fill(0.0f);
        vSum.fill(0.0f);
        refl.fill(0.0f);
        refr.fill(0.0f);
        lightPass.fill(0.0f);
        unaffected.fill(0.0f);
        alpha = env = coef = rough = 0.0f;
        normal[0] = normal[1] = normal[2] = 0.0f;
        depthSum = 0.0f;
        depthCount = 0;
    }
};

// Follows one camera ray and adds its share to every pass of the pixel. `weight` is one over the
// sample count, so a full set of samples sums to a mean. `sampleIndex` picks the light position
// that belongs to this sample.
void shadeSample(const FrameContext &fc, const Ray &ray, int sampleIndex, float weight, PixelSums &sums)
{
    const SceneDescription &scene = *fc.scene;
    Hit hit = fc.traceParts(ray, kEpsilon, kInfinity, kNoHit);
    if (hit.part == kNoHit)
        hit = FrameContext::traceEnvironment(ray);
    const V3 p = ray.o + ray.d * hit.t;
    const V3 toEye = -ray.d;
    const float cosView = std::max(0.0f, dot(hit.n, toEye));

    float albedo = 1.0f, specular = 0.0f, shininess = 1.0f;
    const PartDesc *part = hit.part >= 0 ? &scene.parts.at(hit.part) : nullptr;
    if (part) {
        specular = part->specular;
        shininess = part->shininess;
        // A clear part counts in full here and in its coverage; opacity is applied where the
        // passes are combined.
        sums.alpha += weight;
        sums.coverage[hit.part] += weight;
        sums.uSum[hit.part] += hit.u;
        sums.vSum[hit.part] += hit.v;
        sums.rough += weight * part->roughness;
        // The normal in the camera's axes, with z towards the viewer, then moved from -1..1 to
        // 0..1. A surface facing the camera is stored as (0.5, 0.5, 1).
        const V3 nc(dot(hit.n, fc.right), dot(hit.n, fc.up), -dot(hit.n, fc.forward));
        sums.normal[0] += weight * (0.5f + 0.5f * nc.x);
        sums.normal[1] += weight * (0.5f + 0.5f * nc.y);
        sums.normal[2] += weight * (0.5f + 0.5f * nc.z);
        sums.depthSum += hit.t;
        ++sums.depthCount;
    } else if (hit.part == kFloor) {
        albedo = kFloorAlbedo;
        specular = 0.08f;
        shininess = 20.0f;
        sums.env += weight;
        sums.rough += weight * kFloorRoughness;
        sums.depthSum += hit.t;
        ++sums.depthCount;
    } else {
        // The dome adds nothing to the depth sums, so it can't stretch the frame's largest depth,
        // by which the depth picture is scaled.
        albedo = kDomeAlbedo;
        sums.env += weight;
    }

    // Direct light: the light pass is what reaches the surface (times the
    // backdrop's own colour where no part is), the unaffected pass the
    // highlight that a material's colour does not tint.
    const QPointF &jitter = fc.lightSamples->at(sampleIndex);
    for (int l = 0; l < scene.lights.size(); ++l) {
        const LightDesc &light = scene.lights.at(l);
        // The light is a level disc of the given radius, sampled at one point per camera sample;
        // the mean over the pixel gives soft shadow edges. A radius of 0 makes it a point.
        const V3 lightPos = V3(light.position) + V3(float(jitter.x()) * light.radius, 0.0f, float(jitter.y()) * light.radius);
        V3 toLight = lightPos - p;
        const float distance = length(toLight);
        toLight = toLight * (1.0f / distance);
        const float ref = length(V3(light.position) - kProductCentre);
        // Falls with the square of the distance and is 1 at the light's distance from the
        // product's centre. With a reference of 4, a point 8 away gets 0.25; one 2 away would get
        // 4 and is capped at 1.6.
        const float falloff = std::min(1.6f, (ref * ref) / (distance * distance));
        // A small share of the light that ignores direction, distance and shadow, so that unlit
        // sides don't turn fully black.
        const float ambient = 0.05f * light.strength;
        float direct = 0.0f, highlight = 0.0f;
        const float ndl = dot(hit.n, toLight);
        if (ndl > 0.0f) {
            // The dome is lit without a shadow test, so the product casts its shadow on the floor
            // but not on the backdrop. Elsewhere the ray starts just off the surface, so that it
            // doesn't block itself.
            const float passed = hit.part == kDome ? 1.0f : fc.transmission(p + hit.n * kEpsilon, toLight, distance);
            if (passed > 0.0f) {
                direct = light.strength * ndl * falloff * passed;
                if (specular > 0.0f) {
                    // The highlight peaks where the normal lies halfway between the light and the
                    // eye; a larger shininess makes it narrower.
                    const V3 h = normalized(toLight + toEye);
                    highlight = specular * std::pow(std::max(0.0f, dot(hit.n, h)), shininess) * light.strength
                                * falloff * passed;
                }
            }
        }
        sums.lightPass[l] += weight * albedo * (direct + ambient);
        sums.unaffected[l] += weight * highlight;
    }

    // Reflections of parts in the floor and in glossy parts.
    const float fresnel = std::pow(1.0f - cosView, 4.0f);
    float strength = 0.0f;
    if (part && part->reflectionStrength > 0.0f)
        strength = part->reflectionStrength * (0.08f + 0.92f * fresnel);
    else if (hit.part == kFloor)
        strength = kFloorReflection * (0.6f + 0.4f * fresnel);
    sums.coef += weight * strength;
    if (strength > 0.0f) {
        // The mirror image of a unit direction about a unit normal, so it has unit length again
        // without normalizing.
        const V3 dir = ray.d - hit.n * (2.0f * dot(ray.d, hit.n));
        const Hit seen = fc.traceParts(Ray{p + hit.n * kEpsilon, dir}, kEpsilon, kInfinity, hit.part);
        float floorT = kInfinity;
        // A downward reflection meets the floor at this distance, and a part seen beyond it is
        // hidden. The floor itself needs no such limit.
        if (dir.y < -1e-6f && hit.part != kFloor)
            floorT = -p.y / dir.y;
        if (seen.part >= 0 && seen.t < floorT) {
            // Floor reflections fade with the distance to what they show.
            const float w = weight * (hit.part == kFloor ? std::exp(-seen.t / 1.8f) : 1.0f);
            // Coordinates are summed times their weight and the weight beside them, so a reader
            // can divide to get the mean. Only what is seen is stored here; how strongly it shows
            // is kept apart in `coef`.
            sums.refl[3 * seen.part] += seen.u * w;
            sums.refl[3 * seen.part + 1] += seen.v * w;
            sums.refl[3 * seen.part + 2] += w;
        }
    }

    // What a clear part lets through, slightly bent.
    if (part && part->opacity < 1.0f) {
        const float through = 1.0f - part->opacity;
        const float eta = 1.0f / kRefractiveIndex;
        const float cosi = dot(toEye, hit.n);
        // The squared cosine of the bent ray by Snell's law. The ray bends only once, on entry:
        // the part itself is left out of the next trace, so its far wall neither bends the ray nor
        // hides what is behind.
        const float k = 1.0f - eta * eta * (1.0f - cosi * cosi);
        V3 dir = ray.d;
        if (k > 0.0f)
            dir = normalized(ray.d * eta + hit.n * (eta * cosi - std::sqrt(k)));
        const Hit seen = fc.traceParts(Ray{p - hit.n * kEpsilon, dir}, kEpsilon, kInfinity, hit.part);
        if (seen.part >= 0) {
            const float w = weight * through;
            sums.refr[3 * seen.part] += seen.u * w;
            sums.refr[3 * seen.part + 1] += seen.v * w;
            sums.refr[3 * seen.part + 2] += w;
        } else {
            // With no part behind it, the backdrop shows through by the clear share: an opacity of
            // 0.3 adds 0.7 of the sample to the mask, although the sample also counts as covered.
            sums.env += weight * through;
        }
    }
}

} // namespace

// The object index is ignored for project passes. The result points into `images`, so it is valid
// only while that list is unchanged; a pass that isn't there gives null.
const PassImage *FramePasses::find(PassKind kind, int objectIndex, const QString &pass) const
{
    for (const PassImage &image : images) {
        if (image.kind == kind && image.pass == pass && (kind == PassKind::Project || image.objectIndex == objectIndex))
            return &image;
    }
    return nullptr;
}

PassRenderer::PassRenderer(const SceneDescription &scene)
    : m_scene(scene)
{
    // At least one sample is always made, as the weight in `renderFrame` divides by their number.
    const int n = std::max(1, scene.options.samplesPerAxis);
    std::mt19937 random(scene.options.seed * 2654435761u + 17u);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    // One random point in each cell of an n x n grid over the pixel, which spreads samples more
    // evenly than free choice. For n = 2, the cell i = 1, j = 0 gives x in 0.5..1 and y in 0..0.5.
    for (int j = 0; j < n; ++j) {
        for (int i = 0; i < n; ++i)
            m_pixelSamples.append(QPointF((i + unit(random)) / n, (j + unit(random)) / n));
    }
    // Light positions stratified on a disc, in an order unrelated to the
    // pixel samples, so that shadow edges soften instead of banding.
    for (int k = 0; k < m_pixelSamples.size(); ++k) {
        // The square root gives each k a ring of equal area, so the points don't crowd at the
        // centre. With 4 samples, k = 1 lies between 0.5 and 0.71.
        const double radius = std::sqrt((k + unit(random)) / m_pixelSamples.size());
        const double angle = 2.0 * M_PI * unit(random);
        m_lightSamples.append(QPointF(radius * std::cos(angle), radius * std::sin(angle)));
    }
    std::shuffle(m_lightSamples.begin(), m_lightSamples.end(), random);
}

FramePasses PassRenderer::renderFrame(int viewIndex, int frame) const
{
    FramePasses result;
    result.viewIndex = viewIndex;
    result.frame = frame;
    // An unknown view gives a result without images.
    if (viewIndex < 0 || viewIndex >= m_scene.views.size())
        return result;
    const ViewDesc &view = m_scene.views.at(viewIndex);
    const int width = m_scene.options.size.width();
    const int height = m_scene.options.size.height();
    const int partCount = m_scene.parts.size();
    const int lightCount = m_scene.lights.size();

    FrameContext fc;
    fc.scene = &m_scene;
    fc.pixelSamples = &m_pixelSamples;
    fc.lightSamples = &m_lightSamples;
    // In the order of the parts, as the tracing methods look both up with the same index.
    for (const PartDesc &part : m_scene.parts)
        fc.bounds.append(boundOf(part.shape));
    const float turn = qDegreesToRadians(m_scene.turntableDegrees(view, frame));
    fc.turn.c = std::cos(turn);
    fc.turn.s = std::sin(turn);
    fc.eye = V3(view.camera.position);
    fc.forward = normalized(V3(view.camera.target) - fc.eye);
    // `right` has to be made before `up`, which is rebuilt square to the other two. The camera's
    // own up vector may lean, but must not be parallel to the view direction, or the cross product
    // vanishes.
    fc.right = normalized(cross(fc.forward, V3(view.camera.up)));
    fc.up = cross(fc.right, fc.forward);
    fc.tanHalf = std::tan(qDegreesToRadians(view.camera.verticalFovDegrees) * 0.5f);
    fc.aspect = float(width) / float(height);
    fc.width = width;
    fc.height = height;

    // Formats: coverage-like project passes 8-bit grey, normals 8-bit RGB,
    // depth a marked half-float grey, and the part and light passes 16-bit
    // so that surface coordinates and light sums keep their precision.
    auto &images = result.images;
    auto addImage = [&](PassKind kind, const char *pass, int object, int channels, int bitDepth) {
        PassImage image(kind, QString::fromLatin1(pass), object, width, height, channels, bitDepth);
        const QString objectIdent = kind == PassKind::Part    ? m_scene.parts.at(object).zarnIdentifier
                                    : kind == PassKind::Light ? m_scene.lights.at(object).zarnIdentifier
                                                              : QString();
        image.entryName = passEntryName(kind, view.name, objectIdent, image.pass, frame);
        images.append(image);
    };
    // The order of these six calls is fixed: the row tasks address the images as 0 to 5.
    addImage(PassKind::Project, "Alpha", -1, 1, 8);
    addImage(PassKind::Project, "Depth", -1, 1, 16);
    images.last().halfFloat = true;
    addImage(PassKind::Project, "EnvMask", -1, 1, 8);
    addImage(PassKind::Project, "ReflCoef", -1, 1, 8);
    addImage(PassKind::Project, "Roughness", -1, 1, 8);
    addImage(PassKind::Project, "Normals", -1, 3, 8);
    // Each part takes three images in a row and each light two. With two parts `firstPart` is 6
    // and `firstLight` 12, so the second part's UV is image 9 and the second light's Unaffected
    // image 15.
    const int firstPart = images.size();
    for (int i = 0; i < partCount; ++i) {
        addImage(PassKind::Part, "UV", i, 4, 16);
        addImage(PassKind::Part, "ReflShading", i, 3, 16);
        addImage(PassKind::Part, "RefrShading", i, 3, 16);
    }
    const int firstLight = images.size();
    for (int l = 0; l < lightCount; ++l) {
        addImage(PassKind::Light, "LightPass", l, 3, 16);
        addImage(PassKind::Light, "Unaffected", l, 3, 16);
    }

    // Raw pointers taken once: the row tasks write disjoint rows, and no
    // container may detach while they run.
    QVector<char *> data;
    for (PassImage &image : images)
        data.append(image.pixels.data());
    QVector<int> rowBytes;
    for (const PassImage &image : images)
        rowBytes.append(image.rowBytes());

    // One slot per row, so that tasks don't compete for a shared maximum; the slots are merged
    // after the loop.
    QVector<float> rowMaxDepth(height, 0.0f);
    QVector<int> rows(height);
    std::iota(rows.begin(), rows.end(), 0);
    const float weight = 1.0f / float(m_pixelSamples.size());

    // Returns only when every row is done, which is what lets the tasks use this method's locals
    // by reference.
    QtConcurrent::blockingMap(rows, [&](int y) {
        PixelSums sums(partCount, lightCount);
        auto row = [&](int image) { return data.at(image) + y * rowBytes.at(image); };
        for (int x = 0; x < width; ++x) {
            sums.clear();
            for (int k = 0; k < m_pixelSamples.size(); ++k) {
                const QPointF &offset = m_pixelSamples.at(k);
                shadeSample(fc, fc.cameraRay(float(x + offset.x()), float(y + offset.y())), k, weight, sums);
            }
            row(0)[x] = char(q8(sums.alpha));
            // The mean over the samples that have a depth, not over all of them. If two of four
            // samples hit at 4 and two reach the dome, the pixel gets 4, not 2. Without such
            // samples it stays 0.
            const float depth = sums.depthCount > 0 ? sums.depthSum / float(sums.depthCount) : 0.0f;
            const Imath::half depthHalf(depth);
            // Compares the rounded half rather than the exact depth, so the maximum is a value
            // that really occurs in the image.
            rowMaxDepth[y] = std::max(rowMaxDepth[y], float(depthHalf));
            put16(row(1), x, depthHalf.bits());
            row(2)[x] = char(q8(sums.env));
            row(3)[x] = char(q8(sums.coef));
            row(4)[x] = char(q8(sums.rough));
            for (int c = 0; c < 3; ++c)
                row(5)[3 * x + c] = char(q8(sums.normal[c]));
            for (int i = 0; i < partCount; ++i) {
                const float coverage = sums.coverage.at(i);
                if (coverage > 0.0f) {
                    // Turns the summed weights back into a number of samples: with 16 samples, a
                    // coverage of 0.75 means 12 hits. Pixels the part doesn't cover keep their
                    // zeros, which also avoids dividing by 0. The third UV channel is not written.
                    const float hits = coverage / weight;
                    char *uv = row(firstPart + 3 * i);
                    put16(uv, 4 * x, q16(sums.uSum.at(i) / hits));
                    put16(uv, 4 * x + 1, q16(sums.vSum.at(i) / hits));
                    put16(uv, 4 * x + 3, q16(coverage));
                }
                for (int pass = 0; pass < 2; ++pass) {
                    // Reflections go to the second of the part's three images, refractions to the
                    // third. Unlike UV, the sums are stored still multiplied by their weight.
                    const QVector<float> &shading = pass == 0 ? sums.refl : sums.refr;
                    if (shading.at(3 * i + 2) <= 0.0f)
                        continue;
                    char *target = row(firstPart + 3 * i + 1 + pass);
                    for (int c = 0; c < 3; ++c)
                        put16(target, 3 * x + c, q16(shading.at(3 * i + c)));
                }
            }
            for (int l = 0; l < lightCount; ++l) {
                // The same value goes into all three channels: the light's colour is not part of
                // the pass, so it can be chosen when the passes are combined.
                const quint16 lit = q16(sums.lightPass.at(l));
                const quint16 highlight = q16(sums.unaffected.at(l));
                for (int c = 0; c < 3; ++c) {
                    put16(row(firstLight + 2 * l), 3 * x + c, lit);
                    put16(row(firstLight + 2 * l + 1), 3 * x + c, highlight);
                }
            }
        }
    });
    result.maxDepth = *std::max_element(rowMaxDepth.constBegin(), rowMaxDepth.constEnd());
    return result;
}

// Encodes the images in parallel, each into the slot of its own index, so the results keep the
// order of `passes.images`. On failure `pngs` is left alone.
bool PassRenderer::encodeFrame(const FramePasses &passes, QVector<QByteArray> *pngs, QString *error)
{
    const int count = passes.images.size();
    QVector<QByteArray> encoded(count);
    QVector<QString> errors(count);
    QVector<int> indices(count);
    std::iota(indices.begin(), indices.end(), 0);
    QtConcurrent::blockingMap(indices, [&](int i) {
        QString message;
        if (!passes.images.at(i).toPng(&encoded[i], &message))
            errors[i] = message;
    });
    // Reports the first failure in image order, whichever task finished first.
    for (const QString &message : errors) {
        if (!message.isEmpty()) {
            if (error)
                *error = message;
            return false;
        }
    }
    if (pngs)
        *pngs = encoded;
    return true;
}

bool PassRenderer::renderAll(const PassSink &sink, float *maxDepth, QString *error) const
{
    float largest = 0.0f;
    for (int v = 0; v < m_scene.views.size(); ++v) {
        const ViewDesc &view = m_scene.views.at(v);
        // The end frame is included, so equal start and end frames give one frame.
        for (int frame = view.startFrame; frame <= view.endFrame; ++frame) {
            const FramePasses passes = renderFrame(v, frame);
            largest = std::max(largest, passes.maxDepth);
            QVector<QByteArray> pngs;
            if (!encodeFrame(passes, &pngs, error))
                return false;
            for (int i = 0; i < pngs.size(); ++i) {
                // A sink that returns false stops the whole run; images it took earlier are not
                // withdrawn. Its own error text is kept, and the general one is used only where
                // there is none.
                if (!sink(passes.images.at(i).entryName, pngs.at(i))) {
                    if (error && error->isEmpty())
                        *error = QStringLiteral("Writing the pass image %1 failed.").arg(passes.images.at(i).entryName);
                    return false;
                }
            }
        }
    }
    // Set only after every frame has succeeded, as the largest depth over all views and frames.
    if (maxDepth)
        *maxDepth = largest;
    return true;
}

} // namespace ProjectGen
