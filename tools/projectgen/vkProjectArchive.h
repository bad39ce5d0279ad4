#pragma once

#include "vkSceneDescription.h"

#include <QString>

#include <functional>

namespace ProjectGen {

// Writes a complete project archive (*.pxi) for a synthetic scene through
// the product's own model, XML writer and archive code: every pass image,
// Project.xml, Assets.xml, the textures and "thumbnail.png". The archive is
// built under a temporary name beside the target and renamed into place
// only when everything is in it, so a failed run leaves the target as it
// was. Runs on the calling thread (pass rendering spreads over the global
// thread pool).
class ProjectArchive
{
public:
    // Widest thumbnail; smaller projects get one of their own size.
    static const int kThumbnailWidth = 256;

    // Told each pass image's entry name once it is stored; returning false
    // stops the run, which then fails. May be empty.
    using EntryListener = std::function<bool(const QString &entryName)>;

    // False with a readable reason when anything fails.
    static bool write(const SceneDescription &scene, const QString &path, QString *error,
                      const EntryListener &listener = EntryListener());
};

} // namespace ProjectGen
