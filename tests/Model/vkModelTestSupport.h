/*
 * Gives model tests a project whose object lists they fill directly, and a guard that holds one
 * display setting for a scope. Apart from those lists, the project answers with fixed neutral
 * values.
 */
#pragma once

#include "Model/objects/vkIProject.h"
#include "Model/settings/vkSettingsNames.h"

#include <QSettings>
#include <QVector>

namespace VkTest {

// A project stand-in holding only the lists the model objects read.
class FakeProject : public Prax::IProject
{
public:
    QString projectFilePath() const override { return QString(); }
    bool isDepthInverted() const override { return false; }
    float maxDepth() const override { return 0.0f; }
    // The lists go out by reference to the public members, so a test can append to them at any
    // time and a holder of the reference sees the change.
    const QVector<Prax::TextureSP> &textures() const override { return m_textures; }
    const QVector<Prax::MaterialSP> &materials() const override { return m_materials; }
    const QVector<Prax::LookSP> &looks() const override { return m_looks; }
    const QVector<Prax::PartSP> &parts() const override { return m_parts; }
    const QVector<Prax::PartGroupSP> &partGroups() const override { return m_partGroups; }
    const QVector<Prax::LightSP> &lights() const override { return m_lights; }
    const QVector<Prax::LightSP> &lightGroups() const override { return m_lightGroups; }
    // No tree is built: callers get null here however many parts or groups are listed.
    Prax::TreeObjectNode<Prax::PartSP, Prax::PartGroupSP> *partTree() const override { return nullptr; }
    Prax::TreeObjectNode<Prax::LightSP, Prax::LightSP> *lightTree() const override { return nullptr; }

    QVector<Prax::TextureSP> m_textures;
    QVector<Prax::MaterialSP> m_materials;
    QVector<Prax::LookSP> m_looks;
    QVector<Prax::PartSP> m_parts;
    QVector<Prax::PartGroupSP> m_partGroups;
    QVector<Prax::LightSP> m_lights;
    QVector<Prax::LightSP> m_lightGroups;
};

// Sets the display setting for one scope and removes it afterwards.
class ScopedDisplaySRGB
{
public:
    explicit ScopedDisplaySRGB(bool on)
    {
        // QSettings without arguments picks its store by the application's organisation and name,
        // so these must stay the same until the destructor removes the key.
        QSettings().setValue(QLatin1String(Prax::SettingsNamesModel::kDisplaySRGB), on);
    }
    ~ScopedDisplaySRGB() { QSettings().remove(QLatin1String(Prax::SettingsNamesModel::kDisplaySRGB)); }
};

} // namespace VkTest
