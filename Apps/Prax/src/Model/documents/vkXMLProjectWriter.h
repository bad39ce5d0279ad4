#pragma once

#include "Model/objects/vkModelFwd.h"

#include <QColor>
#include <QString>
#include <QVector>
#include <QXmlStreamWriter>

class QIODevice;

namespace Prax {

class IProgressListener;

// Writes a project's Project.xml and Assets.xml. Made on the caller's stack
// for one save, autosave or export; the project must outlive it. Each block
// is written from a snapshot of its list, so a listener that processes
// events between steps cannot disturb the block being written. The device
// must be open for writing; the writer never closes it. GUI thread only.
class XMLProjectWriter : public QXmlStreamWriter
{
public:
    explicit XMLProjectWriter(Project *project);

    // The whole Project.xml. looks selects which of the project's looks are
    // written (by identity, in project order; empty: all); the working look
    // always comes first. False when the device did not take every byte.
    bool writeProject(QIODevice *device, bool withAssets, IProgressListener *listener,
                      const QVector<LookSP> &looks = QVector<LookSP>());
    // The whole Assets.xml; false when the device did not take every byte.
    bool writeAssets(QIODevice *device, IProgressListener *listener);
    // The project element of Assets.xml at the current position.
    void writeAssets(IProgressListener *listener);

    // An estimate of the steps the two document operations report.
    int calculateProgressSteps(bool withAssets, bool countAssets) const;

    void writeTextures(const QVector<TextureSP> &textures, const QString &listName, const QString &itemName,
                       IProgressListener *listener);
    void writeSwatch(const SwatchSP &swatch);
    void writeMaterial(const MaterialSP &material, IProgressListener *listener);
    void writePart(const PartSP &part, bool collapsed, IProgressListener *listener);
    void writeLight(const LightSP &light, IProgressListener *listener);
    void writeRule(const QString &tag, const PartSP &part, IProgressListener *listener);
    void writeRule(const QString &tag, const LightSP &light, IProgressListener *listener);
    void writeLook(const LookSP &look, IProgressListener *listener);
    void writePartState(const PartStateSP &state);
    void writeLightState(const LightStateSP &state);
    void writeFilter(const FilterSP &filter, IProgressListener *listener);
    void writeEffect(const EffectSP &effect, IProgressListener *listener);
    template <class T, class G>
    void writeTreeNode(const TreeObjectNode<T, G> *node, IProgressListener *listener);

    // r, g, b (or prefix + "R", "G", "B") with three significant digits.
    void writeColor(const QString &prefix, const QColor &color);

    // Attribute values lose the characters XML 1.0 cannot carry, which
    // would make the document unreadable.
    void writeSafeAttribute(const QString &name, const QString &value);

    // The text forms of the documents.
    static QString integerText(qint64 value);
    static QString realText(float value);
    static QString colorComponentText(qreal value);
    static QString flagText(bool value);
    // A parameter value of an effect as the documents store it.
    static QString effectValueToString(const QVariant &value);

private:
    void startDocumentOn(QIODevice *device);
    void writeIdentity(const ZarnObject *object);

    Project *m_project;
};

} // namespace Prax
