/*
 * Checks the path, file, process, list, mapping and natural-order helpers, mostly through tables
 * of inputs with the expected results. File tests build what they need in a temporary directory of
 * their own, make links and FIFOs with the system calls directly, and then look at the disk as
 * well as at the return value. Some state belongs to the whole process: the working directory, the
 * environment, the rename calls, the path mappings and the validators. Tests that change the
 * working directory or the rename calls put them back through guard objects, and the mapping test
 * needs a process in which no mapping was added yet.
 */
#include <vkException.h>
#include <vkOSUtils.h>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace Base = Vostrek::Base;

namespace {

std::string tempPath(const QTemporaryDir &dir)
{
    return dir.path().toStdString();
}

void writeFile(const std::string &path, const std::string &content = "x")
{
    // The temporary stream closes at the end of the statement, so the content is on disk when the
    // function returns. An existing file is truncated.
    std::ofstream(path) << content;
}

// Directory listings come in no fixed order, so both sides of a comparison are sorted. The
// argument is a copy and the caller's list keeps its order.
std::vector<std::string> sorted(std::vector<std::string> v)
{
    std::sort(v.begin(), v.end());
    return v;
}

int modeOf(const std::string &path)
{
    struct stat info;
    EXPECT_TRUE(Base::Stat(path, info)) << path;
    // Keeps the permission bits and the set-id and sticky bits, and drops the file type that
    // st_mode also carries.
    return int(info.st_mode & 07777);
}

int currentUmask()
{
    // The mask can only be read by setting another one, so it is put back at once. It belongs to
    // the whole process: a file made by another thread in between would get unmasked rights.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return int(mask);
}

// Runs a test step inside another working directory and goes back after it.
class WorkingDirectory
{
public:
    // The old directory is read in the initializer list, before the change; afterwards it would no
    // longer be known.
    explicit WorkingDirectory(const std::string &path)
        : m_previous(Base::GetCurrentDirectory())
    {
        EXPECT_TRUE(Base::ChangeDirectory(path));
    }
    // Runs also when an ASSERT leaves the scope early, so the next step does not start in the
    // wrong directory.
    ~WorkingDirectory() { EXPECT_TRUE(Base::ChangeDirectory(m_previous)); }

private:
    std::string m_previous;
};

} // namespace

TEST(OSUtilsPaths, SplitPathExtensionAndSuffix)
{
    // A path without a separator goes whole into the directory part and leaves the file part
    // empty. A slash or backslash wins over a colon: "a/b:c" splits after the slash, "C:file"
    // after the colon. A dot that starts a name begins no extension, so ".hidden" has none.
    // GetSuffix differs: it gives ".hidden" for "dir/.hidden", and does not stop at a backslash,
    // so "dir.d\\file" yields ".d\\file".
    const struct {
        const char *path;
        const char *directory;
        const char *file;
        const char *stem;
        const char *extension;
        const char *suffix;
    } cases[] = {
        {"name", "name", "", "name", "", ""},
        {"dir/", "dir/", "", "dir/", "", ""},
        {"a/b:c", "a/", "b:c", "a/b:c", "", ""},
        {"C:file", "C:", "file", "C:file", "", ""},
        {"dir/file.txt", "dir/", "file.txt", "dir/file", ".txt", ".txt"},
        {"x.tar.gz", "x.tar.gz", "", "x.tar", ".gz", ".gz"},
        {"file.", "file.", "", "file", ".", "."},
        {".hidden", ".hidden", "", ".hidden", "", ""},
        {"..x", "..x", "", ".", ".x", ""},
        {"dir/.hidden", "dir/", ".hidden", "dir/.hidden", "", ".hidden"},
        {"dir.d/file", "dir.d/", "file", "dir.d/file", "", ""},
        {"dir.d\\file", "dir.d\\", "file", "dir.d\\file", "", ".d\\file"},
        {"", "", "", "", "", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        // The old content shows that an empty part is really written and not just left out.
        std::string directory = "stale", file = "stale", stem = "stale", extension = "stale";
        Base::SplitPath(c.path, &directory, &file);
        EXPECT_EQ(directory, c.directory);
        EXPECT_EQ(file, c.file);
        Base::SplitExtension(c.path, &stem, &extension);
        EXPECT_EQ(stem, c.stem);
        EXPECT_EQ(extension, c.extension);
        EXPECT_EQ(Base::GetSuffix(c.path, '.'), c.suffix);
        // Null out arguments are allowed.
        Base::SplitPath(c.path);
        Base::SplitExtension(c.path);
    }
    EXPECT_EQ(Base::GetSuffix("name_v2", '_'), "_v2");
    // The underscore stands in front of the last slash, so it belongs to the folder and not to the
    // name.
    EXPECT_EQ(Base::GetSuffix("dir_a/name", '_'), "");
}

TEST(OSUtilsPaths, GetParentDirectory)
{
    // A name behind the last slash is dropped before levels are counted: "/a/b/c" becomes "/a/b/",
    // and one level up is "/a/". Zero or negative levels stop after that first step. An absolute
    // path ends at "/", while a relative one goes on with "../": from "a/" three levels up, the
    // first uses up "a/" and two remain, giving "../../". A bare "a" counts as a folder, and an
    // empty path stays empty.
    const struct {
        const char *path;
        int levels;
        const char *expected;
    } cases[] = {
        {"/a/b/c/", 1, "/a/b/"},
        {"/a/b/c/", 2, "/a/"},
        {"/a/b/c/", 5, "/"},
        {"/a/b/c", 1, "/a/"},
        {"/a/b/c", 0, "/a/b/"},
        {"/a/b/c", -3, "/a/b/"},
        {"a/b/c/", 2, "a/"},
        {"a/", 1, ""},
        {"a/", 3, "../../"},
        {"a", 2, "../"},
        {"/", 1, "/"},
        {"/a//b/", 1, "/a//"},
        {"C:\\foo\\", 1, "C:\\"},
        {"C:\\foo\\bar\\", 1, "C:\\foo/"},
        {"", 0, ""},
        {"", 1, ""},
        {"", 4, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.path) + " levels " + std::to_string(c.levels));
        EXPECT_EQ(Base::GetParentDirectory(c.path, c.levels), c.expected);
    }
}

TEST(OSUtilsPaths, JoinPathAndTrailingSlash)
{
    EXPECT_EQ(Base::JoinPath("/tmp", "a"), "/tmp/a");
    EXPECT_EQ(Base::JoinPath("/tmp/", "a"), "/tmp/a");
    // Only a forward slash counts as already present.
    EXPECT_EQ(Base::JoinPath("C:\\dir\\", "a"), "C:\\dir\\/a");
    // A relative name stays relative when there is no directory.
    EXPECT_EQ(Base::JoinPath("", "a"), "a");

    // The last character is compared with the separator passed in, so a slash at the end does not
    // stop a backslash from being added in the third case.
    EXPECT_EQ(Base::JoinPath("C:\\dir\\", "a", "\\"), "C:\\dir\\a");
    EXPECT_EQ(Base::JoinPath("C:\\dir", "a", "\\"), "C:\\dir\\a");
    EXPECT_EQ(Base::JoinPath("x/", "a", "\\"), "x/\\a");
    // A longer separator can never equal one character, so it always goes in.
    EXPECT_EQ(Base::JoinPath("a::", "b", "::"), "a::::b");

    // An empty path stays empty; with a slash added it would turn from "no directory" into the
    // root directory.
    EXPECT_EQ(Base::EnsureTrailingSlash(""), "");
    EXPECT_EQ(Base::EnsureTrailingSlash("a"), "a/");
    EXPECT_EQ(Base::EnsureTrailingSlash("a/"), "a/");
}

TEST(OSUtilsPaths, SlashConversionsEndsWithAndReverseBytes)
{
    std::string s = "a\\b/c\\";
    Base::ToForwardSlashes(s);
    EXPECT_EQ(s, "a/b/c/");
    Base::ToBackslashes(s);
    EXPECT_EQ(s, "a\\b\\c\\");
    // The overload for character arrays changes the text in place, so it needs a writable array
    // and not a literal.
    char text[] = "x/y\\z";
    Base::ToForwardSlashes(text);
    EXPECT_STREQ(text, "x/y/z");
    Base::ToBackslashes(text);
    EXPECT_STREQ(text, "x\\y\\z");
    Base::ToForwardSlashes(static_cast<char *>(nullptr));

    // The comparison is exact in case, and a suffix longer than the text never matches. A null on
    // either side gives false, even for a null text with an empty suffix, although an empty suffix
    // matches real text.
    const struct {
        const char *text;
        const char *suffix;
        bool expected;
    } endings[] = {
        {"file.png", ".png", true},
        {"file.png", ".PNG", false},
        {"file.png", "", true},
        {"", "", true},
        {"png", "a.png", false},
        {nullptr, "", false},
        {"abc", nullptr, false},
    };
    for (const auto &e : endings) {
        // A std::string must not be built from a null pointer, so the trace text replaces it.
        SCOPED_TRACE(std::string(e.text ? e.text : "(null)") + " / " + (e.suffix ? e.suffix : "(null)"));
        EXPECT_EQ(Base::EndsWith(e.text, e.suffix), e.expected);
    }

    // Five bytes, an odd number, so the middle one has to stay where it is while the others change
    // places.
    unsigned char bytes[] = {1, 2, 3, 4, 5};
    Base::ReverseBytes(bytes, 5);
    EXPECT_EQ(std::vector<unsigned char>(bytes, bytes + 5), (std::vector<unsigned char>{5, 4, 3, 2, 1}));
    // Lengths 1 and 0 change nothing; the first byte is still the 5 that the reversal put there.
    Base::ReverseBytes(bytes, 1);
    Base::ReverseBytes(bytes, 0);
    EXPECT_EQ(bytes[0], 5);
}

TEST(OSUtilsPaths, BaseNameAndDirNameLeaveArgument)
{
    // A trailing slash is not a component of its own: "/a/b/" has the base "b" and the directory
    // "/a". An empty path gives "." for both, and the root gives itself for both.
    const struct {
        const char *path;
        const char *base;
        const char *dir;
    } cases[] = {
        {"/a/b/c.txt", "c.txt", "/a/b"},
        {"/a/b/", "b", "/a"},
        {"name", "name", "."},
        {"/", "/", "/"},
        {"", ".", "."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        const std::string path = c.path;
        EXPECT_EQ(Base::BaseName(path), c.base);
        EXPECT_EQ(Base::DirName(path), c.dir);
        // The C functions basename() and dirname() may write into their argument, so the caller's
        // string is checked to be untouched.
        EXPECT_EQ(path, c.path);
    }
}

TEST(OSUtilsFiles, MakeDirectoriesCreatesMissingChain)
{
    QTemporaryDir temp;
    const std::string root = tempPath(temp);
    // The system takes the umask away from the mode asked for: with a umask of 022, 0775 becomes
    // 0755.
    const int expectedMode = 0775 & ~currentUmask();

    // The first folder of the chain exists already, so the next call has to pass over it and
    // create only y and z.
    ASSERT_TRUE(Base::MakeDirectory(root + "/x", 0775));
    EXPECT_TRUE(Base::MakeDirectories(root + "/x/y/z", 0775));
    EXPECT_TRUE(Base::IsDirectory(root + "/x/y"));
    EXPECT_TRUE(Base::IsDirectory(root + "/x/y/z"));
    EXPECT_EQ(modeOf(root + "/x/y"), expectedMode);
    EXPECT_EQ(modeOf(root + "/x/y/z"), expectedMode);

    // A complete chain counts as success, with or without a trailing slash. The single-level
    // MakeDirectory at the end of the test fails with EEXIST in the same situation.
    EXPECT_TRUE(Base::MakeDirectories(root + "/x/y/z", 0775));
    EXPECT_TRUE(Base::MakeDirectories(root + "/x/y/z/", 0775));

    {
        // The guard's block ends before the next check, so a relative path is used for the
        // creation only.
        WorkingDirectory inRoot(root);
        EXPECT_TRUE(Base::MakeDirectories("a/b", 0775));
    }
    EXPECT_TRUE(Base::IsDirectory(root + "/a/b"));

    // A file in the way of the chain makes it fail, leaving the file.
    writeFile(root + "/file");
    EXPECT_FALSE(Base::MakeDirectories(root + "/file/sub", 0775));
    EXPECT_TRUE(Base::IsFile(root + "/file"));

    EXPECT_FALSE(Base::MakeDirectory(root + "/x", 0775));
    // errno is read straight after the failed call, before another call can change it.
    EXPECT_EQ(errno, EEXIST);
}

TEST(OSUtilsFiles, QueriesOnFilesAndDirectories)
{
    QTemporaryDir temp;
    const std::string root = tempPath(temp);
    const std::string file = root + "/data.bin";
    writeFile(file, "12345");

    EXPECT_TRUE(Base::Exists(file));
    EXPECT_TRUE(Base::IsFile(file));
    EXPECT_FALSE(Base::IsDirectory(file));
    EXPECT_TRUE(Base::IsDirectory(root));
    EXPECT_FALSE(Base::IsFile(root));
    EXPECT_EQ(Base::GetFileSize(file), 5u);
    // A missing file gives 0 just like an empty one, so the size does not tell whether a file
    // exists.
    EXPECT_EQ(Base::GetFileSize(root + "/missing"), 0u);
    for (const std::string &empty : {std::string()}) {
        EXPECT_FALSE(Base::Exists(empty));
        EXPECT_FALSE(Base::IsFile(empty));
        EXPECT_FALSE(Base::IsDirectory(empty));
    }

    EXPECT_TRUE(Base::Rename(file.c_str(), (root + "/moved.bin").c_str()));
    EXPECT_FALSE(Base::Exists(file));
    // A null name is refused with false and not handed on as a path.
    EXPECT_FALSE(Base::Rename(nullptr, file.c_str()));
    EXPECT_TRUE(Base::RemoveFile(root + "/moved.bin"));
    EXPECT_FALSE(Base::RemoveFile(root + "/moved.bin"));
    // The text must describe the failed removal just above, so no call that could set errno may
    // come between the two lines.
    EXPECT_EQ(Base::LastErrorString(), Base::ErrorString(ENOENT));
    EXPECT_EQ(Base::ErrorString(ENOENT), "No such file or directory");
}

// What an open of a user's file accepts: a FIFO would block the reader for
// good, so only regular files pass, links followed to what they name.
TEST(OSUtilsFiles, IsReadableRegularFileFollowsLinksAndRefusesSpecialFiles)
{
    QTemporaryDir temp;
    const std::string root = tempPath(temp);
    writeFile(root + "/file.pxi", "12345");
    // Nothing writes to this FIFO, so an implementation that opened it for reading in the usual
    // way would hang the test.
    ASSERT_EQ(::mkfifo((root + "/fifo.pxi").c_str(), 0600), 0);
    ASSERT_EQ(::symlink((root + "/file.pxi").c_str(), (root + "/file-link.pxi").c_str()), 0);
    ASSERT_EQ(::symlink((root + "/fifo.pxi").c_str(), (root + "/fifo-link.pxi").c_str()), 0);
    ASSERT_EQ(::symlink((root + "/missing.pxi").c_str(), (root + "/dangling.pxi").c_str()), 0);
    // A link is judged by its target: the one to the file passes, while the one to the FIFO and
    // the dangling one do not. The empty entry leaves the path as the folder, which is no regular
    // file either.
    const struct
    {
        const char *path;
        bool accepted;
    } cases[] = {
        {"/file.pxi", true},      {"/file-link.pxi", true}, {"/fifo.pxi", false}, {"/fifo-link.pxi", false},
        {"/dangling.pxi", false}, {"/missing.pxi", false},  {"", false}, // the folder itself
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(Base::IsReadableRegularFile(root + c.path), c.accepted);
    }
    EXPECT_FALSE(Base::IsReadableRegularFile(std::string()));
    // Can be read, but is a character device and so no regular file.
    EXPECT_FALSE(Base::IsReadableRegularFile("/dev/null"));
}

// What a file system without renameat2(), or without hard links, answers.
int renameNoReplaceUnsupported(const char *, const char *)
{
    // renameat2() reports EINVAL when the file system does not support the flag it was given. The
    // caller has to take this as "try another way" and not as a final failure.
    errno = EINVAL;
    return -1;
}

int linkUnsupported(const char *, const char *)
{
    // link() reports EPERM on a file system without hard links, which leaves only the look
    // followed by a rename.
    errno = EPERM;
    return -1;
}

// A network file system whose reply to a link was lost: it repeats the
// request, which meets the link the first one made.
int linkWithLostReply(const char *from, const char *to)
{
    // The link is really made here; only the answer below is false. A real failure keeps the errno
    // that link() set.
    if (::link(from, to) != 0)
        return -1;
    // EEXIST normally means the name was taken by another file. Here the name already holds the
    // staged file, so the rename must find that out and report success.
    errno = EEXIST;
    return -1;
}

// Puts the system's own calls back, whatever a test step left.
struct RenameCallsRestorer
{
    ~RenameCallsRestorer() { Base::SetRenameNoReplaceCalls(Base::RenameNoReplaceCalls()); }
};

// A rename that may not replace leaves a file that is there as it is, and
// says so; a free name is taken: by renameat2(), by a hard link where the
// file system has no renameat2(), by a look and a rename where it has no
// links either, and by a link whose reply was lost.
TEST(OSUtilsFiles, RenameNoReplaceTakesOnlyAFreeName)
{
    // Declared before the calls are changed, so they are put back even when an ASSERT leaves the
    // test in the middle of a case.
    const RenameCallsRestorer restorer;
    const struct
    {
        const char *name;
        Base::RenameNoReplaceCalls calls;
    } cases[] = {
        {"the system's calls", {}},
        {"no renameat2", {renameNoReplaceUnsupported, nullptr}},
        {"no renameat2, no link", {renameNoReplaceUnsupported, linkUnsupported}},
        {"no renameat2, the link's reply lost", {renameNoReplaceUnsupported, linkWithLostReply}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Base::SetRenameNoReplaceCalls(c.calls);
        // A fresh folder for each case, because a successful case ends with the target name in
        // use.
        QTemporaryDir dir;
        const std::string base = tempPath(dir);
        const std::string staged = base + "/.staged";
        const std::string target = base + "/Target.pxi";
        writeFile(staged, "new");
        writeFile(target, "there first");
        // Cleared so that the EEXIST checked below must come from this rename and not from an
        // earlier call.
        errno = 0;
        EXPECT_FALSE(Base::RenameNoReplace(staged, target));
        EXPECT_EQ(errno, EEXIST);
        // The sizes tell the files apart: "new" has 3 bytes and "there first" has 11. Both must
        // still be in their places after the refusal.
        EXPECT_EQ(Base::GetFileSize(staged), 3u);
        EXPECT_EQ(Base::GetFileSize(target), 11u);
        // A dangling link at the name is something there, too.
        const std::string dangling = base + "/Dangling.pxi";
        ASSERT_EQ(::symlink((base + "/nowhere").c_str(), dangling.c_str()), 0);
        EXPECT_FALSE(Base::RenameNoReplace(staged, dangling));
        EXPECT_EQ(errno, EEXIST);
        // The rename must not go through the link and create the file it names.
        EXPECT_FALSE(Base::Exists(base + "/nowhere"));
        // So is a link to the staged file itself: it is not the file.
        const std::string pointing = base + "/Pointing.pxi";
        // A check that follows links would see the staged file under this name and take it for the
        // result of a lost reply. The rename would then count as done and the staged file could be
        // removed, leaving a link to nothing.
        ASSERT_EQ(::symlink(staged.c_str(), pointing.c_str()), 0);
        EXPECT_FALSE(Base::RenameNoReplace(staged, pointing));
        EXPECT_EQ(errno, EEXIST);
        EXPECT_EQ(Base::GetFileSize(staged), 3u);

        // Now the name is free, and the same staged file has to arrive there whichever way the
        // case allows.
        ASSERT_EQ(::unlink(target.c_str()), 0);
        EXPECT_TRUE(Base::RenameNoReplace(staged, target));
        // Making a hard link leaves the old name in place, so that way has to remove it as well.
        EXPECT_FALSE(Base::Exists(staged));
        EXPECT_EQ(Base::GetFileSize(target), 3u);
    }
}

// One file under every name it has, one free name under every spelling of
// its folder; a free name is never an existing file.
TEST(OSUtilsFiles, IsSameFileByTheFileOrByItsPlace)
{
    QTemporaryDir dir;
    const std::string base = tempPath(dir);
    ASSERT_TRUE(Base::MakeDirectory(base + "/real", 0700));
    ASSERT_TRUE(Base::MakeDirectory(base + "/other", 0700));
    ASSERT_EQ(::symlink((base + "/real").c_str(), (base + "/linked").c_str()), 0);
    const std::string file = base + "/real/P.pxi";
    writeFile(file, "project");
    writeFile(base + "/real/Q.pxi", "project");
    ASSERT_EQ(::link(file.c_str(), (base + "/other/Hard.pxi").c_str()), 0);
    ASSERT_EQ(::symlink(file.c_str(), (base + "/other/Soft.pxi").c_str()), 0);
    // Two existing files are compared by the file itself, so hard and symbolic links match, while
    // P and Q differ despite equal content. N and M do not exist; they match when the folder is
    // the same and the name is equal. With the folder missing too, only the spelling is left: the
    // same text matches, but "/missing/../missing/N.pxi" does not.
    const struct
    {
        const char *a;
        const char *b;
        bool same;
    } cases[] = {
        {"/real/P.pxi", "/real/P.pxi", true},
        {"/real/P.pxi", "/other/Hard.pxi", true},
        {"/real/P.pxi", "/other/Soft.pxi", true},
        {"/real/P.pxi", "/linked/P.pxi", true},
        {"/real/P.pxi", "/other/../real/P.pxi", true},
        {"/real/P.pxi", "/real/Q.pxi", false},
        {"/real/N.pxi", "/linked/N.pxi", true},
        {"/real/N.pxi", "/other/../real/N.pxi", true},
        {"/real/N.pxi", "/real/M.pxi", false},
        {"/real/N.pxi", "/other/N.pxi", false},
        {"/real/N.pxi", "/real/P.pxi", false},
        {"/missing/N.pxi", "/missing/N.pxi", true},
        {"/missing/N.pxi", "/missing/../missing/N.pxi", false},
        {"/missing/N.pxi", "/missing/M.pxi", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.a) + " and " + c.b);
        EXPECT_EQ(Base::IsSameFile(base + c.a, base + c.b), c.same);
        // The answer must not depend on the order, which matters most where one of the two files
        // exists and the other does not.
        EXPECT_EQ(Base::IsSameFile(base + c.b, base + c.a), c.same);
    }
    struct stat info;
    ASSERT_TRUE(Base::Stat(file, info));
    // The identity built from device and inode numbers must equal the one found through a path.
    // The hard link is used because it shares both numbers with the file.
    EXPECT_EQ(Base::FileIdentity(std::uint64_t(info.st_dev), std::uint64_t(info.st_ino)),
              Base::FileIdentity(base + "/other/Hard.pxi"));
    // A file that does not exist has no identity, so two empty results must not be taken as the
    // same file.
    EXPECT_TRUE(Base::FileIdentity(base + "/missing/N.pxi").empty());
}

// One place has one identity under every spelling of its folder; another
// name in the folder, or the same name elsewhere, has its own.
TEST(OSUtilsFiles, NameIdentityFollowsTheFolderNotItsSpelling)
{
    QTemporaryDir dir;
    const std::string base = tempPath(dir);
    ASSERT_TRUE(Base::MakeDirectory(base + "/real", 0700));
    ASSERT_TRUE(Base::MakeDirectory(base + "/other", 0700));
    ASSERT_EQ(::symlink((base + "/real").c_str(), (base + "/linked").c_str()), 0);
    // N.pxi is never created in this test: the identity rests on the folder and the name, so it is
    // available before the file is.
    const std::string identity = Base::NameIdentity(base + "/real/N.pxi");
    ASSERT_FALSE(identity.empty());
    EXPECT_EQ(Base::NameIdentity(base + "/linked/N.pxi"), identity);
    EXPECT_EQ(Base::NameIdentity(base + "/other/../real/N.pxi"), identity);
    EXPECT_NE(Base::NameIdentity(base + "/real/M.pxi"), identity);
    EXPECT_NE(Base::NameIdentity(base + "/other/N.pxi"), identity);
    // Without the folder there is nothing to identify the place by, so the result is empty.
    EXPECT_TRUE(Base::NameIdentity(base + "/missing/N.pxi").empty());
}

TEST(OSUtilsFiles, MakeReadWriteAddsOnlyOwnerRights)
{
    QTemporaryDir temp;
    const std::string root = tempPath(temp);
    // The owner's read and write bits are added and the others stay: 0444 | 0600 is 0644. The last
    // two rows have both bits already and must come back unchanged, with the rights of group and
    // others as they were.
    const struct {
        int before;
        int after;
    } cases[] = {
        {0444, 0644},
        {0400, 0600},
        {0000, 0600},
        {0750, 0750},
        {0604, 0604},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.before);
        // The mode is written in decimal here, so 0444 gives the name "f292". The names only have
        // to differ from case to case.
        const std::string file = root + "/f" + std::to_string(c.before);
        writeFile(file);
        ASSERT_TRUE(Base::ChangeMode(file, c.before));
        EXPECT_TRUE(Base::MakeReadWrite(file));
        EXPECT_EQ(modeOf(file), c.after);
        EXPECT_TRUE(Base::IsReadWrite(file));
    }
    EXPECT_FALSE(Base::MakeReadWrite(root + "/missing"));
}

TEST(OSUtilsFiles, RemoveTreeDoesNotFollowLinks)
{
    QTemporaryDir temp;
    const std::string root = tempPath(temp);
    const std::string outside = root + "/outside";
    ASSERT_TRUE(Base::MakeDirectories(outside, 0775));
    writeFile(outside + "/keep.txt");

    const std::string tree = root + "/tree";
    ASSERT_TRUE(Base::MakeDirectories(tree + "/a/b", 0775));
    writeFile(tree + "/a/b/f.txt");
    writeFile(tree + "/top.txt");
    // Points out of the tree to a folder with a file in it. Removing the tree may delete the link,
    // but must not go through it and empty that folder.
    ASSERT_EQ(::symlink(outside.c_str(), (tree + "/a/link").c_str()), 0);

    EXPECT_TRUE(Base::RemoveTree(tree));
    EXPECT_FALSE(Base::Exists(tree));
    EXPECT_TRUE(Base::IsFile(outside + "/keep.txt"));
    // The tree is gone by now, and removing something that is not there is reported as a failure.
    EXPECT_FALSE(Base::RemoveTree(tree));
}

TEST(OSUtilsFiles, RealPathResolvesPathsLongerThanOneKilobyte)
{
    QTemporaryDir temp;
    // Resolved first, because the temporary folder may itself lie behind a link and the results
    // below are compared with this text.
    const std::string root = Base::RealPath(tempPath(temp));
    ASSERT_FALSE(root.empty());

    std::string deep = root;
    const std::string component(100, 'd');
    // Each round adds 101 characters. From a root of 20 characters, 15 rounds give 20 + 15 * 101 =
    // 1535, which ends the loop. Each single name stays short enough for the file system; only the
    // whole path gets long.
    while (deep.size() < 1500) {
        deep += "/" + component;
        ASSERT_TRUE(Base::MakeDirectory(deep, 0775)) << Base::LastErrorString();
    }
    // "." stays in the folder, ".." goes up one and the component leads back down, so the result
    // is the starting path again.
    EXPECT_EQ(Base::RealPath(deep + "/./../" + component), deep);
    // One component and the slash in front of it are cut off, 101 characters in all.
    EXPECT_EQ(Base::ResolvePath(deep + "/.."), deep.substr(0, deep.size() - component.size() - 1));
    // A path that cannot be resolved gives an empty string, so callers have to check for that
    // before they use it.
    EXPECT_EQ(Base::RealPath(root + "/missing"), "");

    ASSERT_EQ(::symlink(deep.c_str(), (root + "/short").c_str()), 0);
    // The argument is short but its target is long, so a buffer sized by the argument would not be
    // enough.
    EXPECT_EQ(Base::RealPath(root + "/short"), deep);

    {
        WorkingDirectory inDeep(deep);
        EXPECT_EQ(Base::GetCurrentDirectory(), deep);
    }
}

TEST(OSUtilsProcess, Queries)
{
    std::uint64_t total = 0, second = 0;
    Base::GetPhysicalMemorySize(total, second);
    EXPECT_EQ(total, std::uint64_t(::sysconf(_SC_PHYS_PAGES)) * std::uint64_t(::sysconf(_SC_PAGE_SIZE)));
    // The second value is not measured: it is expected to be exactly 2^60 bytes on whichever
    // machine the test runs.
    EXPECT_EQ(second, std::uint64_t(1) << 60);

    const std::string executable = Base::GetFullExecutablePath();
    // Compared with the canonical path, so links on the way to the program have to be resolved.
    EXPECT_EQ(executable, QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath().toStdString());

    std::string modulePath;
    // Looks up the module that holds a given address. A function of the library is passed, so the
    // answer is the shared library and not the test program.
    EXPECT_TRUE(Base::GetModulePath(modulePath, reinterpret_cast<const void *>(&Base::EnsureTrailingSlash)));
    EXPECT_NE(modulePath.find("libTavrineLumidor.so"), std::string::npos) << modulePath;
    EXPECT_FALSE(Base::GetModulePath(modulePath, nullptr));

    EXPECT_EQ(Base::GetProcessId(), int(::getpid()));
    // The trailing slash is part of the result, so a file name can be added directly.
    EXPECT_EQ(Base::GetTempDirectory(), "/var/tmp/");
    EXPECT_FALSE(Base::GetUserName().empty());
    EXPECT_FALSE(Base::GetHomeDirectory().empty());
    EXPECT_EQ(Base::SleepMilliseconds(0), 0);
}

TEST(OSUtilsProcess, GetEnvironmentVariableKeepsValueWhenUnset)
{
    ::unsetenv("VK_TEST_UNSET_VARIABLE");
    // A caller can put its default in the variable first, because an unset name returns false and
    // leaves the value alone.
    std::string value = "kept";
    EXPECT_FALSE(Base::GetEnvironmentVariable("VK_TEST_UNSET_VARIABLE", value));
    EXPECT_EQ(value, "kept");

    ::setenv("VK_TEST_SET_VARIABLE", "", 1);
    // Set but empty is not the same as unset: the call returns true and the old value is replaced
    // by an empty one.
    EXPECT_TRUE(Base::GetEnvironmentVariable("VK_TEST_SET_VARIABLE", value));
    EXPECT_EQ(value, "");
    ::setenv("VK_TEST_SET_VARIABLE", "on", 1);
    EXPECT_TRUE(Base::GetEnvironmentVariable("VK_TEST_SET_VARIABLE", value));
    EXPECT_EQ(value, "on");
    ::unsetenv("VK_TEST_SET_VARIABLE");
}

TEST(OSUtilsProcess, FormatStringTruncatesAndTerminates)
{
    // Filled with a mark, so a missing terminator shows up as extra characters in the comparison.
    char buffer[5] = {'#', '#', '#', '#', '#'};
    // "abc-42" needs 6 characters and the terminator. With 5 bytes, 4 characters fit and the last
    // byte ends the text.
    Base::FormatString(buffer, sizeof buffer, "%s-%d", "abc", 42);
    EXPECT_STREQ(buffer, "abc-");
    Base::FormatString(buffer, sizeof buffer, "%d", 7);
    EXPECT_STREQ(buffer, "7");
    buffer[0] = '#';
    // With size 0 not even the terminator may be written, so the mark has to survive.
    Base::FormatString(buffer, 0, "%d", 1);
    EXPECT_EQ(buffer[0], '#');
}

// A fixed tree: f, s/, dangling link x, and deeper files for the searches.
class DirectoryTree : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Checked first because the path of an invalid temporary directory is no place to build a
        // tree in.
        ASSERT_TRUE(m_temp.isValid());
        root = tempPath(m_temp);
    }

    std::string root;

private:
    QTemporaryDir m_temp;
};

TEST_F(DirectoryTree, ListDirectoryByKind)
{
    writeFile(root + "/f");
    ASSERT_TRUE(Base::MakeDirectory(root + "/s", 0775));
    ASSERT_EQ(::symlink((root + "/nowhere").c_str(), (root + "/x").c_str()), 0);

    // Bit 1 asks for files and bit 2 for directories, so 3 asks for both. The dangling link x is
    // listed as a file, since it does not lead to a directory.
    const struct {
        int flags;
        std::vector<std::string> files;
        std::vector<std::string> directories;
    } cases[] = {
        {1, {"f", "x"}, {}},
        {2, {}, {"s"}},
        {3, {"f", "x"}, {"s"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.flags);
        // The entries put in beforehand must still be there afterwards: the listing adds to the
        // lists and does not clear them.
        std::vector<std::string> files{"before"}, directories{"before"};
        EXPECT_TRUE(Base::ListDirectory(root, files, directories, c.flags));
        std::vector<std::string> expectedFiles{"before"}, expectedDirectories{"before"};
        expectedFiles.insert(expectedFiles.end(), c.files.begin(), c.files.end());
        expectedDirectories.insert(expectedDirectories.end(), c.directories.begin(), c.directories.end());
        EXPECT_EQ(sorted(files), sorted(expectedFiles));
        EXPECT_EQ(sorted(directories), sorted(expectedDirectories));
    }

    std::vector<std::string> files, directories;
    EXPECT_FALSE(Base::ListDirectory(root + "/missing", files, directories));
    // An existing file is refused like a missing folder, and in both cases the lists stay as they
    // were.
    EXPECT_FALSE(Base::ListDirectory(root + "/f", files, directories));
    EXPECT_TRUE(files.empty());
    EXPECT_TRUE(directories.empty());

    EXPECT_TRUE(Base::ListFiles(root, files));
    EXPECT_EQ(sorted(files), (std::vector<std::string>{"f", "x"}));
    std::vector<std::string> names;
    // ListEntries puts files, folders and links into one list, without the "." and ".." that the
    // system reports in each folder.
    EXPECT_TRUE(Base::ListEntries(root, names));
    EXPECT_EQ(sorted(names), (std::vector<std::string>{"f", "s", "x"}));
}

TEST_F(DirectoryTree, FindFileSearchesDepthFirst)
{
    ASSERT_TRUE(Base::MakeDirectories(root + "/a/b", 0775));
    writeFile(root + "/a/b/target.txt");
    // "thing" is a directory at the top and a file further down.
    ASSERT_TRUE(Base::MakeDirectories(root + "/thing", 0775));
    ASSERT_TRUE(Base::MakeDirectories(root + "/other", 0775));
    ASSERT_TRUE(Base::MakeDirectories(root + "/only/dir", 0775));
    writeFile(root + "/other/thing");
    // A link back to the top must not send the search round in circles.
    ASSERT_EQ(::symlink(root.c_str(), (root + "/a/loop").c_str()), 0);

    // The name may carry a folder, as in "b/target.txt". Only files count: for "thing" the search
    // has to pass the folder of that name at the top and find the file in "other", and "dir" is a
    // folder only, so it is not found.
    const struct {
        const char *name;
        bool found;
        const char *path;
    } cases[] = {
        {"target.txt", true, "/a/b/target.txt"},
        {"b/target.txt", true, "/a/b/target.txt"},
        {"thing", true, "/other/thing"},
        {"dir", false, ""},
        {"missing.txt", false, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // On failure the output keeps its old value, so a caller has to go by the return value.
        std::string found = "unchanged";
        EXPECT_EQ(Base::FindFile(root, c.name, found), c.found);
        EXPECT_EQ(found, c.found ? root + c.path : std::string("unchanged"));
    }

    // Backslashes in the starting folder count as slashes.
    std::string backslashRoot = root + "/a";
    // Starts behind the first character, so the path still begins with a slash and stays absolute.
    std::replace(backslashRoot.begin() + 1, backslashRoot.end(), '/', '\\');
    std::string found;
    EXPECT_TRUE(Base::FindFile(backslashRoot, "target.txt", found));
    // The result is written with forward slashes although the starting folder was not.
    EXPECT_EQ(found, root + "/a/b/target.txt");
    EXPECT_FALSE(Base::FindFile(root + "/missing", "target.txt", found));
}

TEST_F(DirectoryTree, CollectFilesByExtension)
{
    ASSERT_TRUE(Base::MakeDirectories(root + "/sub/deeper", 0775));
    ASSERT_TRUE(Base::MakeDirectories(root + "/.cache", 0775));
    writeFile(root + "/a.png");
    writeFile(root + "/a.PNG");
    writeFile(root + "/notes.txt");
    writeFile(root + "/sub/b.png");
    writeFile(root + "/sub/deeper/a.png");
    writeFile(root + "/.cache/c.png");
    // Leads back to the top. If it were followed, files would turn up a second time under
    // "/sub/loop".
    ASSERT_EQ(::symlink(root.c_str(), (root + "/sub/loop").c_str()), 0);

    // The extension is matched exactly in case, so ".png" leaves out a.PNG, and an empty one takes
    // all files. Skipping hidden entries keeps the walk out of ".cache". The names are a plain
    // list, so a.png appears twice, once for the top and once for "deeper"; the paths are a set of
    // full paths. The expected names are in sorted order, capitals first.
    const struct {
        const char *name;
        std::string extension;
        int recursive;
        int skipHidden;
        std::set<std::string> paths;
        std::vector<std::string> names;
    } cases[] = {
        {"png, skip hidden", ".png", 1, 1,
         {root + "/a.png", root + "/sub/b.png", root + "/sub/deeper/a.png"},
         {"a.png", "a.png", "b.png"}},
        {"png, hidden too", ".png", 1, 0,
         {root + "/a.png", root + "/sub/b.png", root + "/sub/deeper/a.png", root + "/.cache/c.png"},
         {"a.png", "a.png", "b.png", "c.png"}},
        {"png, top only", ".png", 0, 1, {root + "/a.png"}, {"a.png"}},
        {"any, top only", "", 0, 1,
         {root + "/a.png", root + "/a.PNG", root + "/notes.txt"},
         {"a.PNG", "a.png", "notes.txt"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::set<std::string> paths;
        EXPECT_TRUE(Base::CollectFilePaths(root, paths, c.extension, c.recursive, c.skipHidden, nullptr));
        EXPECT_EQ(paths, c.paths);
        std::vector<std::string> names;
        EXPECT_TRUE(Base::CollectFileNames(root, names, c.extension, c.recursive, c.skipHidden, nullptr));
        EXPECT_EQ(sorted(names), c.names);
    }

    // Backslashes in the starting folder count as slashes for full paths.
    std::string backslashed = root + "/sub";
    std::replace(backslashed.begin() + 1, backslashed.end(), '/', '\\');
    std::set<std::string> paths;
    // Not recursive, so the a.png in "deeper" is left out and one path remains.
    EXPECT_TRUE(Base::CollectFilePaths(backslashed, paths, ".png", 0, 1, nullptr));
    EXPECT_EQ(paths, (std::set<std::string>{root + "/sub/b.png"}));

    EXPECT_FALSE(Base::CollectFilePaths(root + "/missing", paths, "", 1, 1, nullptr));
}

namespace {

class CountingCanceller : public Base::WalkCanceller
{
public:
    explicit CountingCanceller(int cancelOnCall)
        : m_cancelOnCall(cancelOnCall)
    {
    }
    // Says yes on one call only, the one with the given number. The count is raised before the
    // comparison and so starts at 1, which means that 0 never cancels.
    bool ShouldCancel() override { return ++calls == m_cancelOnCall; }

    // Left public so that a test can read how often the walk has asked.
    int calls = 0;

private:
    int m_cancelOnCall;
};

} // namespace

TEST_F(DirectoryTree, CollectStopsWhenCancelled)
{
    ASSERT_TRUE(Base::MakeDirectories(root + "/sub", 0775));
    writeFile(root + "/a.png");
    writeFile(root + "/sub/b.png");

    // The walk asks once for each folder, first for the top and then for "sub". Cancelling on the
    // second call therefore stops it after a.png was collected and before "sub" is read.
    CountingCanceller atSecondFolder(2);
    std::set<std::string> paths;
    EXPECT_FALSE(Base::CollectFilePaths(root, paths, ".png", 1, 1, &atSecondFolder));
    // ShouldCancel does not set this flag itself; the walk has to record the cancellation, so the
    // caller can tell it from a walk that failed.
    EXPECT_TRUE(atSecondFolder.cancelled);
    EXPECT_EQ(atSecondFolder.calls, 2);
    // What was collected before the cancellation stays.
    EXPECT_EQ(paths, (std::set<std::string>{root + "/a.png"}));

    CountingCanceller never(0);
    std::vector<std::string> names;
    EXPECT_TRUE(Base::CollectFileNames(root, names, ".png", 1, 1, &never));
    // Two folders, two questions: the files are not asked about one by one.
    EXPECT_EQ(never.calls, 2);
    EXPECT_EQ(sorted(names), (std::vector<std::string>{"a.png", "b.png"}));

    // An already cancelled canceller is no longer asked and stops nothing.
    CountingCanceller already(1);
    already.cancelled = true;
    // Emptied so that the two names counted below can only come from this walk.
    names.clear();
    EXPECT_TRUE(Base::CollectFileNames(root, names, ".png", 1, 1, &already));
    EXPECT_EQ(already.calls, 0);
    EXPECT_EQ(names.size(), 2u);
}

TEST_F(DirectoryTree, GlobMatchesLastComponent)
{
    writeFile(root + "/a.png");
    writeFile(root + "/b.png");
    writeFile(root + "/.h.png");
    writeFile(root + "/c.txt");
    ASSERT_TRUE(Base::MakeDirectories(root + "/two", 0775));
    writeFile(root + "/two/d.png");

    std::vector<std::string> paths{"kept"};
    Base::Glob(root + "/*.png", paths);
    // Unlike in a shell, "*" also matches a name that starts with a dot. The entry put in
    // beforehand stays, since the matches are added to the list.
    EXPECT_EQ(sorted(paths), sorted({"kept", root + "/.h.png", root + "/a.png", root + "/b.png"}));

    // Here the list is replaced: neither "kept" nor the earlier matches are left. The missing
    // folder adds nothing and does not disturb the search in the others.
    Base::GlobInDirectories("*.png", std::vector<std::string>{root + "/two", root + "/missing"}, paths);
    EXPECT_EQ(paths, (std::vector<std::string>{root + "/two/d.png"}));
    const std::string two = root + "/two";
    // A null in the list of folders is passed over, and the folders after it are still searched.
    Base::GlobInDirectories("d.*", std::vector<const char *>{nullptr, two.c_str()}, paths);
    EXPECT_EQ(paths, (std::vector<std::string>{root + "/two/d.png"}));

    // The file exists but holds only "x" and is no library, so opening it has to give null, both
    // by its path and through the list of folders.
    EXPECT_EQ(Base::OpenLibrary(root + "/a.png"), nullptr);
    EXPECT_EQ(Base::OpenLibrary("a.png", std::vector<std::string>{root, root + "/two"}), nullptr);
}

TEST(OSUtilsLists, SplitPathList)
{
    // An empty entry is kept at the start and in the middle, but not at the end: "a::b:" gives
    // "a", "" and "b", and ":" gives one empty entry. An empty list gives none.
    const struct {
        const char *list;
        std::vector<std::string> expected;
    } cases[] = {
        {"", {}},
        {":a", {"", "a"}},
        {"a::b:", {"a", "", "b"}},
        {"/usr/lib:/opt/lib", {"/usr/lib", "/opt/lib"}},
        {":", {""}},
        {"single", {"single"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.list);
        // The parts are added behind what the list already holds.
        std::vector<std::string> paths{"kept"};
        Base::SplitPathList(c.list, paths);
        std::vector<std::string> expected{"kept"};
        expected.insert(expected.end(), c.expected.begin(), c.expected.end());
        EXPECT_EQ(paths, expected);
    }
    std::vector<std::string> paths;
    // The string is 6 characters long, but the list ends at the NUL, so the "c" behind it is not
    // seen.
    Base::SplitPathList(std::string("a:b\0:c", 6), paths);
    EXPECT_EQ(paths, (std::vector<std::string>{"a", "b"}));
}

// The mapping table can only grow, so one test walks through both tables
// in an order that keeps each step meaningful.
TEST(OSUtilsMapping, RemapPathWithBothTables)
{
    ASSERT_TRUE(Base::GetPathMappings().empty()) << "needs a fresh process (ctest runs each test alone)";

    // The first field is a prefix matched without regard to case, the third is one matched
    // exactly, and the second replaces whichever matched. So "c:/work/x.png" becomes
    // "/Volumes/Work/x.png", while "//SERVER/share" does not match "//server/".
    Base::SetFallbackPathMappings({{"C:/Work", "/Volumes/Work", ""}, {"", "/srv/", "//server/"}});
    ASSERT_EQ(Base::GetFallbackPathMappings().size(), 2u);
    const struct {
        const char *path;
        const char *result;
    } fallbackCases[] = {
        {"c:/work/x.png", "/Volumes/Work/x.png"},
        {"//server/share", "/srv/share"},
        {"//SERVER/share", "//SERVER/share"},
        {"d:/work/x.png", "d:/work/x.png"},
        {"c:/wor", "c:/wor"},
    };
    for (const auto &c : fallbackCases) {
        SCOPED_TRACE(c.path);
        std::string path = c.path;
        EXPECT_EQ(Base::RemapPath(path), c.result);
        // The fallback table gives its result only as the return value; the caller's string stays
        // as it was.
        EXPECT_EQ(path, c.path);
    }

    // This rule matches the results of the first main rule. If both tables were applied in turn,
    // "c:/work/x.png" would end as "/fallback/Work/x.png".
    Base::SetFallbackPathMappings({{"", "/fallback/", "/Volumes/"}});
    Base::AddPathMapping("C:/Work", "/Volumes/Work", "");
    Base::AddPathMapping("", "/data/", "D:/");
    // Also matches "c:/work/x.png", but comes after the more exact rule and must not be reached
    // for it; "c:/other" is what it is left with.
    Base::AddPathMapping("c:/", "/never/", "");
    ASSERT_EQ(Base::GetPathMappings().size(), 3u);
    const struct {
        const char *path;
        const char *result;
        const char *argumentAfter;
    } mainCases[] = {
        // The first matching rule wins; a main-table change skips the fallback.
        {"c:/work/x.png", "/Volumes/Work/x.png", "/Volumes/Work/x.png"},
        {"D:/x", "/data/x", "/data/x"},
        {"d:/x", "d:/x", "d:/x"},
        {"c:/other", "/never/other", "/never/other"},
        {"/Volumes/y", "/fallback/y", "/Volumes/y"},
    };
    for (const auto &c : mainCases) {
        SCOPED_TRACE(c.path);
        std::string path = c.path;
        EXPECT_EQ(Base::RemapPath(path), c.result);
        // A match in the main table also changes the caller's string. For "/Volumes/y" only the
        // fallback matches, so the result and the argument differ.
        EXPECT_EQ(path, c.argumentAfter);
    }
    // Clears the fallback table only. The three main rules stay until the process ends.
    Base::SetFallbackPathMappings({});
}

namespace {

bool rejectAll(std::string)
{
    return false;
}

bool rejectTmp(std::string path)
{
    // True means accepted. Searching backwards from position 0 can only match at the very start,
    // so this tests for the prefix; "/tmpfile" would be refused as well.
    return path.rfind("/tmp", 0) != 0;
}

} // namespace

TEST(OSUtilsMapping, ValidatePathAsksEveryValidator)
{
    // With no validator registered, a path is accepted.
    EXPECT_TRUE(Base::ValidatePath("/anything"));
    Base::RegisterPathValidator(rejectTmp);
    // A null validator must be ignored; if it were stored, the next check would call it.
    Base::RegisterPathValidator(nullptr);
    EXPECT_TRUE(Base::ValidatePath("/home/x"));
    EXPECT_FALSE(Base::ValidatePath("/tmp/x"));

    Base::RegisterPathValidator(rejectAll);
    Base::RegisterPathValidator(rejectAll);
    // An empty path is accepted even though rejectAll is registered, so the validators have no say
    // in it.
    EXPECT_TRUE(Base::ValidatePath(""));
    EXPECT_FALSE(Base::ValidatePath("/home/x"));
    // Registered once, however often it was added.
    Base::UnregisterPathValidator(rejectAll);
    EXPECT_TRUE(Base::ValidatePath("/home/x"));
    // The function is no longer registered, and removing it again must do no harm.
    Base::UnregisterPathValidator(rejectAll);
    // Leaves the list empty, as the last check shows, so the validators of this test do not affect
    // others in the same process.
    Base::UnregisterPathValidator(rejectTmp);
    EXPECT_TRUE(Base::ValidatePath("/tmp/x"));
}

TEST(OSUtilsNatural, CompareSigns)
{
    // Runs of digits compare as numbers, so img2 comes before img10. Equal numbers are told apart
    // by leading zeros, with the shorter form first: "x1y" before "x01y". With deferNumbers the
    // text decides first: in "file10a" and "file9b" the a comes before the b, and the numbers
    // count only if the rest is equal, as with "file9a".
    const struct {
        const char *a;
        const char *b;
        bool deferNumbers;
        int sign;
    } cases[] = {
        {"a", "A", false, -1},
        {"A", "a", false, 1},
        {"img2", "img10", false, -1},
        {"img10", "img2", false, 1},
        {"x1y", "x01y", false, -1},
        {"012", "12", false, 1},
        {"file10a", "file9b", false, 1},
        {"file10a", "file9b", true, -1},
        {"file10a", "file9a", true, 1},
        {"a", "ab", false, -1},
        {"", "", false, 0},
        {"abc", "abc", true, 0},
        {"v1.10", "v1.9", false, 1},
        {"Apple", "banana", false, -1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.a) + " vs " + c.b + (c.deferNumbers ? " deferred" : ""));
        const int result = Base::NaturalCompare(c.a, c.b, c.deferNumbers);
        // Reduces the result to -1, 0 or 1, since the table fixes only the sign.
        EXPECT_EQ((result > 0) - (result < 0), c.sign) << result;
    }
    // When only the case differs, the result is the second character code minus the first, 65 - 97
    // = -32, which puts the small letter first. "Apple" still comes before "banana", because
    // different letters are compared without regard to case.
    EXPECT_EQ(Base::NaturalCompare("a", "A", false), -32);
    EXPECT_EQ(Base::NaturalCompare("A", "a", false), 32);

    std::vector<std::string> names{"file10", "File2", "file2", "file1", "file"};
    std::sort(names.begin(), names.end(), [](const std::string &x, const std::string &y) {
        return Base::NaturalCompare(x.c_str(), y.c_str(), false) < 0;
    });
    // File2 comes after file10: the capital F decides at the first character, before the numbers
    // are looked at.
    EXPECT_EQ(names, (std::vector<std::string>{"file", "file1", "file2", "file10", "File2"}));
}
