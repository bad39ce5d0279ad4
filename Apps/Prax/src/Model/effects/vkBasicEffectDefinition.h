#pragma once

#include "Model/objects/vkZarnObject.h"

#include <QMap>
#include <QString>
#include <QStringList>
#include <QVector>

namespace Vostrek {
namespace PropertyUI {
class Property;
}
} // namespace Vostrek

namespace Prax {

// The parsed form of one effect of an effect file: display name (name),
// type identifier (zarnIdentifier), parameters, named GLSL sources and
// passes. Filled once by the reader, then only read; shared by every
// effect of its type and kept by its factory until the process ends. It
// owns its passes and parameter descriptions.
class BasicEffectDefinition : public ZarnObject
{
public:
    // One render pass. An entry is GLSL source or "@" and a name (a
    // built-in piece or one of the definition's named sources).
    struct Pass
    {
        void addVertexShader(const QString &entry) { vertexShaders.append(entry); }
        void addFragmentShader(const QString &entry) { fragmentShaders.append(entry); }

        QStringList vertexShaders;
        QStringList fragmentShaders;
    };

    // Starts with the "enabled" switch as its first parameter.
    BasicEffectDefinition();
    BasicEffectDefinition(const BasicEffectDefinition &) = delete;
    BasicEffectDefinition &operator=(const BasicEffectDefinition &) = delete;
    ~BasicEffectDefinition() override;

    // Takes ownership.
    void addParameter(Vostrek::PropertyUI::Property *parameter);
    // Replaces a source of the same name.
    void setShaderSource(const QString &sourceName, const QString &source);
    // A null string for a name never set.
    QString shaderSource(const QString &sourceName) const;
    // Takes ownership.
    void addPass(Pass *pass);

    const QVector<Pass *> &passes() const { return m_passes; }
    virtual int numPasses() const;
    // The parameters in display order; they stay the definition's.
    virtual QVector<Vostrek::PropertyUI::Property *> properties() const;

private:
    QVector<Pass *> m_passes;
    QMap<QString, QString> m_shaderSources;
    QVector<Vostrek::PropertyUI::Property *> m_parameters;
};

} // namespace Prax
