#pragma once

#include "Model/archive/vkProjectFile.h"
#include "Model/objects/vkIProject.h"
#include "Model/objects/vkModelFwd.h"
#include "Model/objects/vkObject.h"

#include "OpenGL/vkTexture.h"

#include <QByteArray>
#include <QScopedPointer>
#include <QSet>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QVector>
#include <QWeakPointer>

#include <functional>
#include <string>

namespace Prax {

class IProgressListener;

// The kind of looks archive an export writes.
enum class IOTarget {
    Looks = 0,        // LooksFile, "*.lks"
    LumidorLooks = 1, // LumidorLooksFile, "*.lkx"
};

// One open project: the exporter's description, the user's data, the
// working look, the current view and frame, and the project file through
// which its archive is read and written. Members are public data that the
// XML reader and writer, the renderer, the texture manager and the
// executable use directly. Shared as QSharedPointer; used on the GUI
// thread, while worker threads read pass images through the project file.
class Project : public Object, public IProject
{
public:
    using LookTree = TreeObjectNode<LookSP, ZarnObjectSP>;
    using PartTree = TreeObjectNode<PartSP, PartGroupSP>;
    using LightTree = TreeObjectNode<LightSP, LightSP>;
    using MaterialTree = TreeObjectNode<MaterialSP, ZarnObjectSP>;

    Project();
    // Saves nothing; the autosave side file stays on disk.
    ~Project() override;

    Project(const Project &) = delete;
    Project &operator=(const Project &) = delete;

    void setProperty(const QString &name, const QVariant &value) override;
    QVariant property(const QString &name) const override;

    // The frame a looks import reads into: the header and the same material,
    // texture, swatch, filter, view and render-preset objects as this
    // project, and no parts, lights, groups, looks or trees.
    QSharedPointer<Project> copyForImport() const;
    // New copies of the looks, parts, lights, textures, swatches, filters,
    // views and render presets; their cross-references still lead into
    // this project. The caller owns the result.
    Project *clone() const;

    // Writes the given looks (all when empty) into a new looks archive at
    // path, with both documents and the textures any look of the project
    // uses. A file at path is replaced only once everything was written.
    // On failure *error (may be null) gets the reason, the system's words
    // where it gave one, and *failure (may be null) what it comes to.
    // A texture's image when its file cannot give it, as the window draws
    // it; null when there is none.
    using TextureStandIn = std::function<QByteArray(const TextureSP &texture)>;
    // The bytes of texture to write into a file, the one rule of every
    // writer that carries textures: those it holds unsaved, else its stored
    // bytes when they read (no page of them damaged) and decode, else
    // standIn's. Null when none gives any, with the reason the stored bytes
    // could not be had in *error.
    QByteArray textureBytesToWrite(const TextureSP &texture, const TextureStandIn &standIn,
                                   QString *error = nullptr) const;
    // A texture whose bytes cannot be had (textureBytesToWrite) fails the
    // export, naming it, and nothing is written.
    bool exportLooks(const QString &path, IOTarget target, const QVector<LookSP> &looks, QString *error = nullptr,
                     ProjectFile::CopyFailure *failure = nullptr, const TextureStandIn &standIn = TextureStandIn());
    // Reads a "*.lkx" looks archive into a copy of this project and points
    // its looks at this project's parts, lights and groups. This project is
    // not changed; imported holds the copy also on failure (use it only
    // after true), error gets the reason. New textures carry their bytes.
    bool importProject(const QString &path, QSharedPointer<Project> &imported, QString &error);

    // What the looks of an import result use that this project lacks: the
    // caller adds these (under its undo command) before the looks, or the
    // looks would point at objects the project never saves.
    struct ImportAdditions
    {
        QVector<MaterialSP> materials;
        QVector<TextureSP> textures;
        QVector<SwatchSP> swatches;
    };
    ImportAdditions importAdditions(const Project &imported) const;

    // Binding and the autosave side file.
    bool setProjectFileFromPath(const QString &path);
    bool open(QString &error, bool readOnly);
    bool open(const QString &path, QString &error, bool readOnly);
    // Empty while the project has no project file.
    QString projectFilePath() const override;
    // The folder of the project file ("." for a bare file name).
    QString projectPath() const;
    // The project file's path with "~tmp" appended; empty when unbound.
    QString tmpFilePath() const;
    bool removeTmpFile();
    // Writes the side file anew from the project's two documents.
    bool saveToTmpFile();
    // Writes a side file holding exactly these two documents, and the
    // identity of the project file they belong to. It is built under a
    // temporary name and checked before it replaces the previous side file,
    // which stays intact when anything fails.
    bool saveToTmpFile(const QByteArray &projectXml, const QByteArray &assetsXml);
    // Whether the side file beside projectFilePath was written for the
    // project file now at that path: false for one written for a file that
    // has been replaced since, whose documents do not fit these images. A
    // side file naming no project file (written before they did, or not
    // readable) can only be judged by its path and counts as belonging.
    static bool isTmpFileOf(const QString &projectFilePath);
    // Deletes the side file beside projectFilePath when it was written for
    // the project file whose identity is owner (Prax::ProjectFile::identity):
    // once that project has moved on to another file, its autosave beside
    // the old path is of no use to anyone. A side file written for another
    // project file, or naming none, is left alone. True when one was deleted.
    static bool removeTmpFileOf(const QString &projectFilePath, const QByteArray &owner);

    // Current view, working look, new looks and pass textures.
    // A null view clears the current view and keeps the frame.
    void setCurrentView(const ViewSP &view);
    // Adopts the first view when none is current.
    ViewSP currentView() const;
    int currentFrame() const;
    LookSP workingLook();
    // A look with a unique name and identifier holding copies of the
    // working look's states; not added to the project.
    LookSP createLook() const;
    void replaceLook(int index, LookSP &look);
    bool isDepthInverted() const override;
    OpenGL::Texture loadTexture(const ViewSP &view, int frame, const QString &pass);
    OpenGL::Texture loadTexture(const LightSP &light, const ViewSP &view, int frame, const QString &pass);
    OpenGL::Texture loadTexture(const PartSP &part, const ViewSP &view, int frame, const QString &pass);

    // Saves into the project file as one write batch, in this order: the
    // two documents, the texture entries (saveTextures) and the thumbnail
    // (skipped when null). Either the whole save is in the file afterwards
    // or none of it: a document is never stored without the textures it
    // names. On failure error gets the reason, the file keeps its previous
    // content, every texture keeps its bytes and unsaved state, and the
    // project stays dirty. The listener advances 5 per texture, then 1 after
    // the textures and 1 after the thumbnail; it may be null.
    bool saveToProjectFile(const QByteArray &projectXml, const QByteArray &assetsXml, const QByteArray &thumbnailPng,
                           IProgressListener *listener, QString *error);

    // Texture saving and usage queries.
    void setTextureDeleted(const TextureSP &texture, bool deleted);
    int calculateTexturesSavingSteps() const;
    // Removes the entries of deleted textures and writes new ones. Inside
    // an open write batch of the project file the entries join it and the
    // textures count as stored once it commits; otherwise they are
    // committed together here. A texture whose write failed keeps its bytes
    // and is written again at the next save.
    void saveTextures(IProgressListener *listener);
    QStringList whatUses(const MaterialSP &material) const;
    QStringList whatUses(const SwatchSP &swatch) const;
    QStringList whatUses(const TextureSP &texture) const;

    // Effective locks: an object is locked when it or a group above it is.
    void updateEffectiveParts();
    void updateEffectiveParts(PartTree *node, bool locked);
    void updateEffectiveLights();
    void updateEffectiveLights(LightTree *node, bool locked);

    // Where the project file is open for writing when this project opened
    // it read-only for that reason (ProjectFileLock::Holder::description());
    // empty otherwise, and again once the project opens a file for writing.
    QString heldElsewhereBy() const;
    void setHeldElsewhereBy(const QString &holder);

    // Older file versions.
    bool isReadOnly() const;
    bool isLegacyVersion() const;
    bool convertFile(const QString &path, int kind);
    bool upgradeFile(std::string &error, const std::string &targetPath);

    // Measures the depth range from the first view's depth pass while it
    // is not known (0).
    void calculateMaxDepth();

    // What the model objects read of the project.
    float maxDepth() const override { return m_maxDepth; }
    const QVector<TextureSP> &textures() const override { return m_textures; }
    const QVector<MaterialSP> &materials() const override { return m_materials; }
    const QVector<LookSP> &looks() const override { return m_looks; }
    const QVector<PartSP> &parts() const override { return m_parts; }
    const QVector<PartGroupSP> &partGroups() const override { return m_partGroups; }
    const QVector<LightSP> &lights() const override { return m_lights; }
    const QVector<LightSP> &lightGroups() const override { return m_lightGroups; }
    PartTree *partTree() const override { return m_partTree.data(); }
    LightTree *lightTree() const override { return m_lightTree.data(); }

    QString m_name;
    QString m_creator;
    QString m_creatorVersion;
    // Kept as text, never parsed.
    QString m_creationDate;
    QString m_exporter;
    QString m_exportedFrom;
    QString m_exporterVersion;
    QString m_zrnName;
    // Pixel size of the passes.
    QSize m_size;
    // A change the undo stack does not show (a render); saving clears it.
    bool m_dirty = false;
    bool m_reflectionsEnabled = true;
    bool m_texturesEnabled = true;
    bool m_locked = false;
    // Largest value of the depth pass; 0 while not known.
    float m_maxDepth = 0.0f;
    QScopedPointer<ProjectFile> m_projectFile;
    // Adopted by the const currentView().
    mutable ViewSP m_currentView;
    qint32 m_currentFrame = 0;
    LookSP m_workingLook;
    // The working look is never among them.
    QVector<LookSP> m_looks;
    QVector<PartSP> m_parts;
    QVector<PartGroupSP> m_partGroups;
    QVector<LightSP> m_lights;
    // Light groups are lights.
    QVector<LightSP> m_lightGroups;
    QVector<MaterialSP> m_materials;
    QScopedPointer<LookTree> m_lookTree;
    QScopedPointer<PartTree> m_partTree;
    QScopedPointer<LightTree> m_lightTree;
    QScopedPointer<MaterialTree> m_materialTree;
    // Starts with the built-in texture "None" (identifier 0).
    QVector<TextureSP> m_textures;
    QVector<SwatchSP> m_swatches;
    QVector<FilterSP> m_filters;
    QVector<ViewSP> m_views;
    QVector<RenderSettingsSP> m_renderSettings;
    // Textures whose entries the next texture save removes.
    QSet<TextureSP> m_deletedTextures;
    // Made by the renderers and shared by them: every part's coverage for the
    // view and frame recorded beside it.
    OpenGL::Texture m_mergedPartsTexture;
    QWeakPointer<View> m_mergedPartsView;
    qint32 m_mergedPartsFrame = -1;

private:
    // False when a new texture could not be written.
    bool writeTextureEntries(IProgressListener *listener);

    QString m_heldElsewhereBy;
};

} // namespace Prax
