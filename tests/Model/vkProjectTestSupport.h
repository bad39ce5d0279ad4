#pragma once

#include "Model/archive/vkPraxColorFile.h"
#include "Model/archive/vkSqlProjectFile.h"
#include "Model/objects/vkLight.h"
#include "Model/objects/vkPart.h"
#include "Model/objects/vkPartGroup.h"
#include "Model/objects/vkTreeObjectNode.h"
#include "Model/project/vkProject.h"

#include <gtest/gtest.h>
#include <sqlcipher/sqlite3.h>

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVector>

#include <list>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>

namespace VkTest {

// Empty when the file cannot be read.
inline QByteArray readDisk(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline void writeDisk(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// A closed project archive with the given entries.
inline void makeArchive(const QString &file, const std::vector<std::pair<QString, QByteArray>> &entries)
{
    Prax::PraxColorFile archive(file.toStdString());
    std::string error;
    ASSERT_TRUE(archive.create(error)) << error;
    for (const auto &entry : entries) {
        ASSERT_TRUE(archive.addFile(error, entry.first.toStdString(), entry.second.constData(), entry.second.size()))
            << error;
    }
    archive.close();
}

// Sorted; none when the archive does not open.
template <class Archive = Prax::PraxColorFile>
std::list<std::string> listEntries(const QString &file)
{
    Archive archive(file.toStdString());
    std::string error;
    std::list<std::string> entries;
    if (archive.open(error, true))
        archive.listFiles(error, entries);
    entries.sort();
    return entries;
}

// Every entry of the archive at file by name; empty when it does not open
// or an entry cannot be read.
inline QMap<QString, QByteArray> archiveEntries(const QString &file)
{
    QMap<QString, QByteArray> entries;
    Prax::PraxColorFile archive(file.toStdString());
    std::string error;
    std::list<std::string> names;
    if (!archive.open(error, true) || !archive.listFiles(error, names))
        return entries;
    for (const std::string &name : names) {
        QByteArray bytes;
        if (!archive.readWholeFile(error, name, bytes))
            return {};
        entries.insert(QString::fromStdString(name), bytes);
    }
    return entries;
}

// The offset of a byte in the middle of one database page of the archive
// at file (a 64-byte header, then pages of 1024 bytes) whose flipping makes
// reading the entry target fail with a read error while every other entry
// still reads as before; -1 when no page does. The target is read first,
// so a connection that stays broken after one failed read finds none.
// Pages are tried from the end, where the entry written last lies.
inline qint64 offsetDamagingOnly(const QString &file, const QString &target)
{
    const qint64 kHeader = 64;
    const qint64 kPage = 1024;
    QHash<QString, QByteArray> contents;
    {
        Prax::SqlProjectFile intact(file, nullptr);
        QString error;
        if (!intact.open(&error, true))
            return -1;
        for (const std::string &name : listEntries(file)) {
            const QString entry = QString::fromStdString(name);
            contents.insert(entry, intact.readFile(entry));
        }
    }
    if (!contents.contains(target))
        return -1;
    const QByteArray original = readDisk(file);
    const QString probe = file + QStringLiteral(".probe");
    for (qint64 page = (original.size() - kHeader) / kPage - 1; page >= 1; --page) {
        const qint64 offset = kHeader + page * kPage + kPage / 2;
        QByteArray damaged = original;
        damaged[int(offset)] = char(damaged.at(int(offset)) ^ 0x5a);
        QFile out(probe);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(damaged) != damaged.size())
            return -1;
        out.close();
        Prax::SqlProjectFile damagedFile(probe, nullptr);
        QString error;
        if (!damagedFile.open(&error, true))
            continue;
        QString targetError;
        bool onlyTarget = damagedFile.readFile(target, &targetError).isNull() && !targetError.isEmpty();
        for (auto it = contents.cbegin(); onlyTarget && it != contents.cend(); ++it) {
            if (it.key() == target)
                continue;
            QString entryError;
            onlyTarget = damagedFile.readFile(it.key(), &entryError) == it.value() && entryError.isEmpty();
        }
        if (onlyTarget) {
            QFile::remove(probe);
            return offset;
        }
    }
    QFile::remove(probe);
    return -1;
}

// The offset of a byte in the middle of one database page of the archive
// at file whose flipping the database does not report to a read of the
// first count bytes of one of the entries targets (all of it when count is
// negative): the cipher's check fails, the page reads as zeros, and the
// read still succeeds with those bytes changed. Every other entry reads as
// before. That page is the last one such a read fetches: the last page of
// the entry, or of its first count bytes. The entry goes to *entry; -1 when
// no page does. The reads are the database's own, past the archive's, so
// the page found does not depend on whether the archive tells such a page.
inline qint64 offsetZeroedSilently(const QString &file, const QStringList &targets, int count = -1,
                                   QString *entry = nullptr)
{
    const qint64 kHeader = 64;
    const qint64 kPage = 1024;
    // The first length bytes of the entry at path as the database hands
    // them out, or null when it reports a failure.
    auto rawRead = [](Prax::PraxColorFile &archive, const std::string &path, int length) {
        sqlite3 *db = archive.databaseHandle();
        sqlite3_stmt *select = nullptr;
        QByteArray bytes;
        if (sqlite3_prepare_v2(db, "SELECT rowid FROM files WHERE path = ?", -1, &select, nullptr) != SQLITE_OK)
            return bytes;
        sqlite3_bind_text(select, 1, path.c_str(), int(path.size()), SQLITE_TRANSIENT);
        sqlite3_blob *blob = nullptr;
        if (sqlite3_step(select) == SQLITE_ROW
            && sqlite3_blob_open(db, "main", "files", "data", sqlite3_column_int64(select, 0), 0, &blob)
                == SQLITE_OK) {
            const int size = length < 0 ? sqlite3_blob_bytes(blob) : qMin(length, sqlite3_blob_bytes(blob));
            QByteArray read(size, Qt::Uninitialized);
            if (sqlite3_blob_read(blob, read.data(), size, 0) == SQLITE_OK)
                bytes = read.isEmpty() ? QByteArray("", 0) : read;
        }
        sqlite3_blob_close(blob);
        sqlite3_finalize(select);
        return bytes;
    };
    const QString probe = file + QStringLiteral(".probe");
    QFile::remove(probe);
    if (!QFile::copy(file, probe))
        return -1;
    const qint64 size = QFileInfo(probe).size();
    qint64 found = -1;
    {
        // One connection for every probe: the database forgets a failed
        // check once the read's statement ends, and lets go of its cached
        // pages when asked, so each read goes to the disk.
        Prax::PraxColorFile archive(probe.toStdString());
        std::string error;
        QFile out(probe);
        if (!archive.open(error, true) || !out.open(QIODevice::ReadWrite)) {
            QFile::remove(probe);
            return -1;
        }
        std::map<std::string, QByteArray> contents;
        for (const std::string &name : listEntries(probe))
            contents.emplace(name, rawRead(archive, name, -1));
        auto flip = [&](qint64 offset) {
            char byte = 0;
            const bool flipped = out.seek(offset) && out.getChar(&byte) && out.seek(offset)
                && out.putChar(char(byte ^ 0x5a)) && out.flush();
            sqlite3_db_release_memory(archive.databaseHandle());
            return flipped;
        };
        for (qint64 page = (size - kHeader) / kPage - 1; page >= 1 && found < 0; --page) {
            const qint64 offset = kHeader + page * kPage + kPage / 2;
            if (!flip(offset))
                break;
            QString zeroed;
            for (const QString &target : targets) {
                const std::string name = target.toStdString();
                const auto known = contents.find(name);
                if (known == contents.end())
                    continue;
                const QByteArray expected = count < 0 ? known->second : known->second.left(count);
                const QByteArray read = rawRead(archive, name, count);
                if (!read.isNull() && read.size() == expected.size() && read != expected) {
                    zeroed = target;
                    break;
                }
            }
            bool onlyThat = !zeroed.isEmpty();
            for (auto it = contents.cbegin(); onlyThat && it != contents.cend(); ++it) {
                if (QString::fromStdString(it->first) != zeroed)
                    onlyThat = rawRead(archive, it->first, -1) == it->second;
            }
            if (onlyThat) {
                found = offset;
                if (entry)
                    *entry = zeroed;
            }
            if (!flip(offset))
                break;
        }
    }
    QFile::remove(probe);
    return found;
}

// The offset of the page of the archive at file that holds the row of the
// entry target and no other row of its table of entries, found on a copy
// through the database's own reads: with that page zeroed, the table no
// longer lists, the target's row no longer reads by its number, and every
// other row still does. -1 when no page does.
inline qint64 offsetOfLeafHoldingOnly(const QString &file, const QString &target)
{
    const qint64 kHeader = 64;
    const qint64 kPage = 1024;
    const QString probe = file + QStringLiteral(".leaf-probe");
    QFile::remove(probe);
    if (!QFile::copy(file, probe))
        return -1;
    qint64 found = -1;
    {
        Prax::PraxColorFile archive(probe.toStdString());
        std::string error;
        QFile out(probe);
        if (!archive.open(error, true) || !out.open(QIODevice::ReadWrite)) {
            QFile::remove(probe);
            return -1;
        }
        sqlite3 *db = archive.databaseHandle();
        auto steps = [db](const char *sql, qint64 id) {
            sqlite3_stmt *statement = nullptr;
            if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) != SQLITE_OK)
                return SQLITE_ERROR;
            if (id >= 0)
                sqlite3_bind_int64(statement, 1, id);
            int rc;
            while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
            }
            sqlite3_finalize(statement);
            return rc;
        };
        std::map<std::string, qint64> rows;
        {
            sqlite3_stmt *list = nullptr;
            sqlite3_prepare_v2(db, "SELECT path, id FROM files", -1, &list, nullptr);
            while (list && sqlite3_step(list) == SQLITE_ROW)
                rows[reinterpret_cast<const char *>(sqlite3_column_text(list, 0))] = sqlite3_column_int64(list, 1);
            sqlite3_finalize(list);
        }
        const auto own = rows.find(target.toStdString());
        const qint64 pages = (QFileInfo(probe).size() - kHeader) / kPage;
        for (qint64 page = pages - 1; own != rows.end() && page >= 1 && found < 0; --page) {
            const qint64 offset = kHeader + page * kPage;
            QByteArray original;
            if (!out.seek(offset) || (original = out.read(kPage)).size() != kPage || !out.seek(offset)
                || out.write(QByteArray(int(kPage), '\0')) != kPage || !out.flush())
                break;
            sqlite3_db_release_memory(db);
            bool only = steps("SELECT path FROM files", -1) != SQLITE_DONE
                && steps("SELECT path FROM files WHERE id = ?", own->second) != SQLITE_DONE;
            for (auto row = rows.cbegin(); only && row != rows.cend(); ++row) {
                if (row != own)
                    only = steps("SELECT path FROM files WHERE id = ?", row->second) == SQLITE_DONE;
            }
            if (only)
                found = offset;
            if (!out.seek(offset) || out.write(original) != kPage || !out.flush())
                break;
            sqlite3_db_release_memory(db);
        }
    }
    QFile::remove(probe);
    return found;
}

// Flips the byte at offset of file in place.
inline void flipByte(const QString &file, qint64 offset)
{
    QByteArray bytes = readDisk(file);
    ASSERT_GE(offset, 0);
    ASSERT_LT(offset, bytes.size());
    bytes[int(offset)] = char(bytes.at(int(offset)) ^ 0x5a);
    writeDisk(file, bytes);
}

// Flips the byte at offset of file in place and gives the file back its
// modification time, as a failing disk changes a page without a write.
inline void flipByteSilently(const QString &file, qint64 offset)
{
    struct stat before;
    ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &before), 0);
    flipByte(file, offset);
    const struct timespec times[2] = {{0, UTIME_OMIT}, before.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(file).constData(), times, 0), 0);
}

// A small product: parts a..d (identifiers 1..4) in part groups 1 {a, b} and
// 2 {c} with d at the root; lights k, f, r (1..3) with light group 1
// "Studio" {k, f} and r at the root. Regrouped, the fill light f leaves the
// studio group for the root. Every call makes new objects, as a second
// reading of the same file would.
inline void buildProduct(Prax::Project &project, bool lightsRegrouped)
{
    using namespace Prax;
    for (const char *ident : {"a", "b", "c", "d"}) {
        auto part = PartSP::create();
        part->zarnIdentifier = QString::fromLatin1(ident);
        part->name = QStringLiteral("Part ") + part->zarnIdentifier;
        part->identifier = project.m_parts.size() + 1;
        project.m_parts.append(part);
    }
    for (int id : {1, 2}) {
        auto group = PartGroupSP::create();
        group->identifier = id;
        group->name = QStringLiteral("Group %1").arg(id);
        project.m_partGroups.append(group);
    }
    for (const char *ident : {"k", "f", "r"}) {
        auto light = LightSP::create();
        light->zarnIdentifier = QString::fromLatin1(ident);
        light->name = QStringLiteral("Light ") + light->zarnIdentifier;
        light->identifier = project.m_lights.size() + 1;
        project.m_lights.append(light);
    }
    auto studio = LightSP::create();
    studio->identifier = 1;
    studio->name = QStringLiteral("Studio");
    project.m_lightGroups.append(studio);

    using PNode = Project::PartTree;
    using LNode = Project::LightTree;
    const auto &parts = project.m_parts;
    project.m_partTree.reset(new PNode(
        QStringLiteral("root"), true,
        {new PNode(QStringLiteral("Group 1"), true, project.m_partGroups.at(0),
                   {new PNode(parts.at(0), nullptr), new PNode(parts.at(1), nullptr)}, nullptr),
         new PNode(QStringLiteral("Group 2"), true, project.m_partGroups.at(1), {new PNode(parts.at(2), nullptr)},
                   nullptr),
         new PNode(parts.at(3), nullptr)},
        nullptr));
    const auto &lights = project.m_lights;
    QVector<LNode *> grouped{new LNode(lights.at(0), nullptr)};
    QVector<LNode *> top;
    if (lightsRegrouped)
        top.append(new LNode(lights.at(1), nullptr));
    else
        grouped.append(new LNode(lights.at(1), nullptr));
    top.prepend(new LNode(QStringLiteral("Studio"), true, studio, grouped, nullptr));
    top.append(new LNode(lights.at(2), nullptr));
    project.m_lightTree.reset(new LNode(QStringLiteral("root"), true, top, nullptr));
}

} // namespace VkTest
