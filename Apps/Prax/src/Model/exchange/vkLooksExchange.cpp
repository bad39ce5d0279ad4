/*
 * Writes looks archives, admits received ones and ties the looks of an imported project to the
 * objects of the open one. Writing goes through a temporary file beside the target, which is
 * renamed over it as the last step. Reading opens the archive and then tests its schema, closing
 * it again when the test fails. Mapping first brings the two group structures into line, then
 * swaps the light and part handles inside each imported state for the current project's own. These
 * three paths share no state but the constants and the logger.
 */
#include "Model/exchange/vkLooksExchange.h"

#include "Model/archive/vkSqlProjectFile.h"
#include "Model/exchange/vkLooksFile.h"
#include "Model/exchange/vkLumidorLooksFile.h"
#include "Model/looks/vkLightState.h"
#include "Model/looks/vkLook.h"
#include "Model/looks/vkPartState.h"
#include "Model/objects/vkLight.h"
#include "Model/objects/vkMaterial.h"
#include "Model/objects/vkPart.h"
#include "Model/objects/vkPartGroup.h"
#include "Model/objects/vkTexture.h"
#include "Model/project/vkProjectTrees.h"

#include <vkStreamQt.h>

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>
#include <sqlcipher/sqlite3.h>

#include <QCoreApplication>
#include <QFile>
#include <QMap>
#include <QSet>

#include <cerrno>
#include <cstdio>
#include <memory>

#include <fcntl.h>
#include <unistd.h>

namespace Prax {

// A const pointer at namespace scope is private to its source file by default; the extern
// declaration in the header gives this one external linkage, so that include has to stay.
const char *const kLooksTexturePrefix = "Textures/";

namespace {

const log4cplus::Logger &logger()
{
    static const log4cplus::Logger s_logger = log4cplus::Logger::getInstance(LOG4CPLUS_TEXT("Model.Project"));
    return s_logger;
}

// Expects a QString named error in the calling function and returns false from that function. The
// do/while wrapper makes it one statement, so it also works under an if without braces, and
// __LINE__ gives the line where the macro is used.
#define VK_MAPPING_FAILURE(text)                                                                              \
    do {                                                                                                     \
        error = (text);                                                                                      \
        LOG4CPLUS_ERROR(logger(), "mapImportedProjectToCurrentProject():" << __LINE__ << ": " << error);      \
        return false;                                                                                        \
    } while (false)

// For a target "a.lks" these name "a.lks~" and "a.lks~tmp".
const char *const kStaleSuffix = "~";
const char *const kBuildSuffix = "~tmp";

// What the archive family creates; whitespace aside, nothing else passes.
const char *const kFilesTableSql =
    "CREATE TABLE files (id INTEGER PRIMARY KEY AUTOINCREMENT,path VARCHAR(256),data BLOB)";

QByteArray withoutSpaces(QByteArray text)
{
    // simplified() turns tabs, line breaks and runs of blanks into single spaces, which the next
    // step removes: "id  INTEGER\n PRIMARY" becomes "idINTEGERPRIMARY". Letter case is kept, so
    // the comparison stays case-sensitive.
    text = text.simplified();
    text.replace(' ', QByteArray());
    return text;
}

std::unique_ptr<PraxColorIO> makeArchive(IOTarget target, const QString &path)
{
    switch (target) {
    case IOTarget::Looks:
        return std::unique_ptr<PraxColorIO>(new LooksFile(path.toStdString()));
    case IOTarget::LumidorLooks:
        return std::unique_ptr<PraxColorIO>(new LumidorLooksFile(path.toStdString()));
    }
    // Reached only by a value outside the two kinds above; writeLooksArchive() turns the null into
    // an error.
    return nullptr;
}

void setError(QString *error, const QString &text)
{
    if (error)
        *error = text;
}

// The system's answer to a new file at path, made and removed again: 0, or
// its error number. The database retries a refused file read-only, and its
// error number then tells of a missing file instead of the refusal.
int creationRefusal(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    // O_EXCL makes the call fail when something already has this name, so the probe neither
    // truncates an existing file nor goes on to unlink one that it did not make.
    const int fd = ::open(name.constData(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600);
    if (fd < 0)
        return errno;
    ::close(fd);
    ::unlink(name.constData());
    return 0;
}

} // namespace

bool writeLooksArchive(const QString &path, IOTarget target, const ArchiveEntries &entries, QString *error,
                       ProjectFile::CopyFailure *failure)
{
    // Every failing exit goes through here, so that the words and the failure kind come from the
    // same pair of numbers. errorCode is SQLite's, systemError an errno; callers pass 0 where they
    // have none.
    auto fail = [&](int errorCode, int systemError, const QString &fallback) {
        setError(error, SqlProjectFile::failureWords(errorCode, systemError, fallback));
        if (failure)
            *failure = SqlProjectFile::targetFailure(errorCode, systemError);
        return false;
    };
    // Set before the first check, so that a successful call leaves None behind and only fail()
    // changes it.
    if (failure)
        *failure = ProjectFile::CopyFailure::None;
    if (path.isEmpty())
        return fail(0, 0, QCoreApplication::translate("QObject", "No file name given."));
    // The temporary file must be in the target's own directory: rename() cannot move a file to
    // another file system.
    const QString building = path + QLatin1String(kBuildSuffix);
    QFile::remove(path + QLatin1String(kStaleSuffix));
    QFile::remove(building);

    std::unique_ptr<PraxColorIO> archive = makeArchive(target, building);
    if (!archive)
        return fail(0, 0, QCoreApplication::translate("QObject", "Unknown kind of looks file."));
    // Has to run after the old temporary file was removed, as the probe would report a leftover as
    // a refusal. The branch is entered only for a nonzero errno.
    if (const int refused = creationRefusal(building))
        return fail(0, refused, QString());
    std::string reason;
    // Cleared so that a number left by an earlier call is not reported as the cause of a failing
    // create().
    errno = 0;
    if (!archive->create(reason)) {
        // The archive has closed its database by now: the system's error
        // number is all that is left of why.
        const int systemError = errno;
        return fail(0, systemError, QString::fromStdString(reason));
    }
    for (const auto &entry : entries) {
        if (!archive->addFile(reason, entry.first.toStdString(), entry.second.constData(), entry.second.size())) {
            // Both numbers belong to the open database, so they are read before reset() destroys
            // the archive. The reason is a local string and outlives it.
            sqlite3 *db = archive->databaseHandle();
            const int errorCode = db ? sqlite3_extended_errcode(db) : 0;
            const int systemError = db ? sqlite3_system_errno(db) : 0;
            archive.reset();
            QFile::remove(building);
            return fail(errorCode, systemError, QString::fromStdString(reason));
        }
    }
    // The database is closed before the rename, so that no open handle still refers to the file
    // when it takes the target's name.
    archive->close();
    archive.reset();
    // rename() replaces the target in one step, so there is never a moment
    // without a complete file at the target path.
    if (std::rename(QFile::encodeName(building).constData(), QFile::encodeName(path).constData()) != 0) {
        // Saved first, because removing the temporary file may overwrite errno.
        const int systemError = errno;
        QFile::remove(building);
        return fail(0, systemError, QCoreApplication::translate("QObject", "Can't write the file %1").arg(path));
    }
    return true;
}

QVector<TextureSP> texturesUsedByLooks(const QVector<LookSP> &looks)
{
    QVector<TextureSP> result;
    // Keyed by address: one texture shared by ten materials is listed once, while two texture
    // objects with equal content are both listed.
    QSet<Texture *> seen;
    auto add = [&](const TextureSP &texture) {
        if (texture && !seen.contains(texture.data())) {
            seen.insert(texture.data());
            result.append(texture);
        }
    };
    for (const LookSP &look : looks) {
        if (!look)
            continue;
        // Iterates over pointers to the two vectors, which avoids copying them into the list.
        for (const QVector<PartStateSP> *states : {&look->partStates, &look->partGroupStates}) {
            for (const PartStateSP &state : *states) {
                if (!state || !state->material)
                    continue;
                add(state->material->texture);
                add(state->material->decal);
            }
        }
    }
    return result;
}

// Walks every row of the schema and stops at the first that is neither the expected files table
// nor sqlite_sequence. The files table must also have been met, so an empty database is turned
// down. A view called "files" fails on its type, a files table with one more column on its SQL
// text.
bool hasPlainFilesTable(const PraxColorIO &archive)
{
    sqlite3 *db = archive.databaseHandle();
    if (!db)
        return false;
    sqlite3_stmt *statement = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT type, name, sql FROM sqlite_master", -1, &statement, nullptr) != SQLITE_OK) {
        sqlite3_finalize(statement);
        return false;
    }
    bool filesSeen = false;
    bool acceptable = true;
    int rc;
    while (acceptable && (rc = sqlite3_step(statement)) == SQLITE_ROW) {
        // SQLite's text pointers last only until the next step, hence the copies. A NULL column
        // gives an empty array, which matches none of the names below.
        const QByteArray type(reinterpret_cast<const char *>(sqlite3_column_text(statement, 0)));
        const QByteArray name(reinterpret_cast<const char *>(sqlite3_column_text(statement, 1)));
        const QByteArray sql(reinterpret_cast<const char *>(sqlite3_column_text(statement, 2)));
        if (type == "table" && name == "files" && !filesSeen
            && withoutSpaces(sql) == withoutSpaces(QByteArray(kFilesTableSql)))
            filesSeen = true;
        else if (type == "table" && name == "sqlite_sequence")
            continue;
        else
            acceptable = false;
    }
    sqlite3_finalize(statement);
    return acceptable && filesSeen;
}

bool openReceivedArchive(PraxColorIO &archive, QString &error)
{
    std::string reason;
    if (!archive.open(reason, true)) {
        error = QString::fromStdString(reason);
        return false;
    }
    // The schema can be read only through an open database, so the test follows open(), and a
    // refused archive has to be closed here.
    if (!hasPlainFilesTable(archive)) {
        archive.close();
        error = QCoreApplication::translate("QObject", "The file is not a looks file or it is damaged: %1")
                    .arg(QString::fromStdString(archive.path()));
        return false;
    }
    return true;
}

// Works in a fixed order: dissolve differing groups, index the current objects, check collapsed
// groups, then re-point look by look. The imported project is changed along the way, so after a
// false return it may be flattened or partly re-pointed already.
bool mapImportedProjectToCurrentProject(Project *imported, Project *current, QString &error)
{
    Q_ASSERT(imported && current);
    if (!imported || !current)
        VK_MAPPING_FAILURE(QCoreApplication::translate("QObject", "Nothing to import."));

    if (!isSameTree<LightSP, LightSP>(imported->m_lightTree.data(), current->m_lightTree.data())
        && imported->m_lightTree) {
        // The working look is appended to a local copy, so that it is flattened with the others
        // while m_looks keeps its length.
        QVector<LookSP> looks = imported->m_looks;
        looks.append(imported->workingLook());
        for (const LookSP &look : qAsConst(looks)) {
            flattenLightGroupStates(*look, imported->m_lightTree.data());
            look->lightGroupStates.clear();
        }
        // Groups and tree go only after the loop, since flattening reads the tree for each look.
        imported->m_lightGroups.clear();
        imported->m_lightTree.reset();
    }

    // Lights are matched by zarnIdentifier, groups by their integer identifier. Should a key occur
    // twice, insert() keeps the later object.
    QMap<QString, LightSP> currentLights;
    for (const LightSP &light : qAsConst(current->m_lights))
        currentLights.insert(light->zarnIdentifier, light);
    QMap<int, LightSP> currentLightGroups;
    for (const LightSP &group : qAsConst(current->m_lightGroups))
        currentLightGroups.insert(group->identifier, group);

    // Unlike the light trees, part trees must also agree on which groups are collapsed; a
    // difference there alone is enough to dissolve the imported groups.
    if (!isSameTree<PartSP, PartGroupSP>(imported->m_partTree.data(), current->m_partTree.data(),
                                         &isSameCollapseState)
        && imported->m_partTree) {
        QVector<LookSP> looks = imported->m_looks;
        looks.append(imported->workingLook());
        for (const LookSP &look : qAsConst(looks)) {
            flattenPartGroupStates(*look, imported->m_partTree.data(), false);
            look->partGroupStates.clear();
        }
        imported->m_partGroups.clear();
        imported->m_partTree.reset();
    }

    QMap<QString, PartSP> currentParts;
    for (const PartSP &part : qAsConst(current->m_parts))
        currentParts.insert(part->zarnIdentifier, part);
    QMap<int, PartGroupSP> currentPartGroups;
    for (const PartGroupSP &group : qAsConst(current->m_partGroups))
        currentPartGroups.insert(group->identifier, group);
    // Built after the step above on purpose: once the imported groups are dissolved this map is
    // empty, and one collapsed group in the current project is then enough to fail the check
    // below.
    QMap<int, PartGroupSP> importedPartGroups;
    for (const PartGroupSP &group : qAsConst(imported->m_partGroups))
        importedPartGroups.insert(group->identifier, group);

    for (const PartGroupSP &group : qAsConst(current->m_partGroups)) {
        const PartGroupSP counterpart = importedPartGroups.value(group->identifier);
        // Only this direction fails. A group collapsed just in the imported project passes, its
        // groups having been dissolved above.
        if (group->collapsed && (!counterpart || !counterpart->collapsed)) {
            VK_MAPPING_FAILURE(
                QCoreApplication::translate(
                    "QObject",
                    "This look file does not match the active project.\n'%1' part group is collapsed in current "
                    "project, but not in the imported project.\nMaterials assigned to subparts of a collapsed "
                    "group cannot be imported properly. You may expand this group and retry the import.")
                    .arg(group->name));
        }
    }

    for (const LookSP &look : qAsConst(imported->m_looks)) {
        for (const LightStateSP &state : qAsConst(look->lightStates)) {
            // value() gives a null handle for an unknown key, so a state without a light and a
            // light unknown to the current project end in the same failure.
            const LightSP light = state->light ? currentLights.value(state->light->zarnIdentifier) : LightSP();
            if (!light) {
                VK_MAPPING_FAILURE(QCoreApplication::translate(
                    "QObject", "This look file does not match the active project. Some lights are missing."));
            }
            state->light = light;
        }
        // A group state whose group the open project lacks would reach the
        // caller belonging to nothing; it has nothing to act on, so it goes.
        QVector<LightStateSP> lightGroupStates;
        for (const LightStateSP &state : qAsConst(look->lightGroupStates)) {
            const LightSP group = state->light ? currentLightGroups.value(state->light->identifier) : LightSP();
            if (!group)
                continue;
            state->light = group;
            lightGroupStates.append(state);
        }
        // Stored before the next loop, whose stateForLight() has to search the kept states only.
        // With current groups 1, 2 and 3 and imported states for 1, 2 and 5, the state for 5 is
        // dropped and 3 gets a fresh default one.
        look->lightGroupStates = lightGroupStates;
        for (const LightSP &group : qAsConst(current->m_lightGroups)) {
            if (!look->stateForLight(group))
                look->lightGroupStates.append(LightStateSP(new LightState(group)));
        }

        for (const PartStateSP &state : qAsConst(look->partStates)) {
            const PartSP part = state->part ? currentParts.value(state->part->zarnIdentifier) : PartSP();
            if (!part) {
                VK_MAPPING_FAILURE(QCoreApplication::translate(
                    "QObject", "This look file does not match the active project. Some parts are missing."));
            }
            state->part = part;
        }
        // Same treatment as the light groups: re-point, drop what has no counterpart, then fill
        // up, so that each current part group ends with a state.
        QVector<PartStateSP> partGroupStates;
        for (const PartStateSP &state : qAsConst(look->partGroupStates)) {
            const PartGroupSP group = state->part ? currentPartGroups.value(state->part->identifier) : PartGroupSP();
            if (!group)
                continue;
            state->part = group;
            partGroupStates.append(state);
        }
        look->partGroupStates = partGroupStates;
        for (const PartGroupSP &group : qAsConst(current->m_partGroups)) {
            if (!look->stateForPart(group))
                look->partGroupStates.append(PartStateSP(new PartState(group)));
        }
    }
    return true;
}

} // namespace Prax
