#pragma once

#include "Model/vkModelFwd.h"

#include <QObject>

namespace Prax {

class ProjectController;

// Watches the files of the textures that follow their file and reloads a
// texture when its file changes. Made by the project controller for its
// project and held through a QSharedPointer; GUI thread only.
class TextureReferenceManager : public QObject
{
    Q_OBJECT

public:
    // Carried as an int and kept on each texture.
    enum ReferencingState {
        Missing = 0,
        Changed = 1,
        UpToDate = 2,
    };
    Q_ENUM(ReferencingState)

    TextureReferenceManager(ProjectController *controller, QObject *parent = nullptr);
    ~TextureReferenceManager() override;

    virtual void addTexture(Prax::TextureSP texture);
    virtual void removeTexture(Prax::TextureSP texture);
    virtual void reloadTexture(Prax::TextureSP texture);

Q_SIGNALS:
    void textureReferenceStateChanged(Prax::TextureSP texture, Prax::TextureReferenceManager::ReferencingState newState);
    void textureReloaded(Prax::TextureSP texture);

protected:
    ProjectController *m_controller;
};

} // namespace Prax
