#pragma once

#include "Model/objects/vkModelFwd.h"

#include <QColor>
#include <QBuffer>
#include <QHash>
#include <QMap>
#include <QScopedPointer>
#include <QString>
#include <QVector>
#include <QXmlStreamReader>

namespace Prax {

// Reads a project's Assets.xml and Project.xml into a Prax::Project. Made on
// the caller's stack for one read and asked for error(), errorString() and
// lineNumber() afterwards; it never throws and never clears the project, so
// a failed read leaves a partly filled project for the caller to discard.
// In import mode (looks import) it reads into a copy of the open project and
// matches textures, materials and swatches against the copy's own.
// GUI thread only.
class XMLProjectReader : public QXmlStreamReader
{
public:
    // Trees nested deeper than this are refused: the tree reader recurses.
    static const int kMaxTreeDepth = 512;

    // Normal mode with a non-empty path reads both documents from the
    // project's own project file; the path text itself is not used. Import
    // mode only seeds the maps from the project's lists.
    XMLProjectReader(Project *project, const QString &path, bool importMode);
    ~XMLProjectReader();

    XMLProjectReader(const XMLProjectReader &) = delete;
    XMLProjectReader &operator=(const XMLProjectReader &) = delete;

    // One document from the current device.
    void readAssets();
    void readProject();

    // Reads look elements from the current position into look, against
    // project (no working-look test; the look is added to no list).
    void readSingleLook(Project *project, LookSP look);

    // Logs and skips the element the stream stands on, with all it holds.
    void readUnknownElement();

    void readBase(ZarnObject *object);
    PartSP readPart(PartSP part);
    void readParts(QVector<PartSP> &parts);
    void readPartGroups(QVector<PartGroupSP> &groups);
    void readLights(QVector<LightSP> &lights, QMap<int, LightSP> &map);
    void readViews();

    QVector<TextureSP> readTextures();
    QVector<TextureSP> readDecals();
    QVector<SwatchSP> readSwatches();
    SwatchSP readSwatch();
    QVector<MaterialSP> readMaterials();

    void readLooks();
    void readLook();
    void readLook(LookSP look);
    void readLookParts(LookSP look, QVector<PartStateSP> &states, QMap<int, PartSP> &map);
    void readLookLights(LookSP look, QVector<LightStateSP> &states, QMap<int, LightSP> &map);

    void readRules();
    void readPartRule(const QMap<int, PartSP> &map);
    void readLightRule(const QMap<int, LightSP> &map);

    void readFilters();
    void readFilter();
    void readEffect(FilterSP filter);

    // The new root is the caller's.
    template <class T, class G>
    TreeObjectNode<T, G> *readTree(const QVector<T> &items, const QVector<G> &groups);

    // Colour triple r, g, b (or prefix + "R", "G", "B"); an absent or empty
    // component takes defaultValue. Alpha is always 1.
    static QColor GetColorFromAttributes(const QXmlStreamAttributes &attributes, float defaultValue);
    static QColor GetColorFromAttributes(const QXmlStreamAttributes &attributes, const QString &prefix,
                                         float defaultValue);

    // Import matching against the project's lists; the identifier of the
    // match goes to *id, which stays untouched when there is none.
    bool existsInProject(const TextureSP &texture, int *id) const;
    bool existsInProject(const MaterialSP &material, int *id) const;
    bool existsInProject(const SwatchSP &swatch, int *id) const;

    bool isImportMode() const { return m_importMode; }
    bool workingLookRead() const { return m_workingLookRead; }
    // The error is a document the project file could not give (a damaged
    // file), not a fault in a document's text: no line applies to it.
    bool isDocumentUnreadable() const { return m_documentUnreadable; }
    // The document of the project file the error lies in, "Assets.xml" or
    // "Project.xml"; empty without an error or when no document was read.
    const QString &failedDocument() const { return m_failedDocument; }
    // The line of the error within failedDocument(). lineNumber() counts
    // the lines of this stream, which reads Project.xml alone: an error in
    // Assets.xml lies on a line of the stream that read that document.
    qint64 errorLineNumber() const { return m_assetsErrorLine > 0 ? m_assetsErrorLine : lineNumber(); }

private:
    void readNormal();
    void failWithoutRoot(bool sawRoot);
    void readAssetsRoot();
    void readAssetsProject();
    void readProjectRoot();
    void readProjectProject();
    void applyProjectDefaults();
    QVector<TextureSP> readTextureList(bool decals);
    // The maps the references in Project.xml are resolved against.
    void indexStructure(const Project *project);
    void indexLibrary(const Project *project);
    // Children named itemName go to read(), which must consume the child
    // whole; the others are skipped as unknown.
    template <class Read>
    void readItems(QLatin1String itemName, Read read);
    // Skips every child of the current element as unknown.
    void skipContent();
    // Whether an identifier read now names an object already read from
    // this document.
    template <class V>
    bool isDuplicate(const QMap<int, V> &map, const QMap<int, int> &remap, int id) const;
    // A reference to an object of the document, which in import mode may
    // have been renumbered or matched to one of the project's.
    template <class V>
    V resolveReference(const QMap<int, V> &map, const QMap<int, int> &remap, qint32 id) const;
    // Import mode: files an imported object under a free identifier and
    // returns true, or maps it onto the project's match and returns false.
    template <class SP>
    bool adoptImported(const SP &object, QMap<int, SP> &map, QMap<int, int> &remap);
    // One list of a look's states; makeState(object, attributes) makes the
    // state of an item whose id names an object of map.
    template <class State, class Object, class MakeState>
    void readLookStates(LookSP look, QLatin1String itemName, const QString &missingText, QVector<State> &states,
                        const QMap<int, Object> &map, MakeState makeState);
    // Consumes an item's end tag; content inside the item is skipped up to
    // the item's own end tag with a warning instead of closing the list.
    void finishItem();
    template <class T, class G>
    QVector<TreeObjectNode<T, G> *> readTreeGroup(const QHash<int, T> &items, const QHash<int, G> &groups, int depth);

    Project *m_project;
    QMap<int, PartSP> m_partsById;
    QMap<int, PartSP> m_partGroupsById;
    QMap<int, LightSP> m_lightsById;
    QMap<int, LightSP> m_lightGroupsById;
    QMap<int, MaterialSP> m_materialsById;
    QMap<int, TextureSP> m_texturesById;
    QMap<int, SwatchSP> m_swatchesById;
    QMap<int, int> m_materialIdRemap;
    QMap<int, int> m_textureIdRemap;
    QMap<int, int> m_swatchIdRemap;
    bool m_readingDecals = false;
    bool m_workingLookRead = false;
    bool m_documentUnreadable = false;
    QString m_failedDocument;
    qint64 m_assetsErrorLine = 0;
    bool m_importMode;
    QScopedPointer<QBuffer> m_projectBuffer;
};

} // namespace Prax
