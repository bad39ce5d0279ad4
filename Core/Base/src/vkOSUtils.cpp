/*
 * Wraps POSIX calls and plain string work into helpers for paths, files, directory walks, shared
 * libraries and the process. Failure usually comes back in the return value, while
 * GetFullExecutablePath throws. Path splitting looks at the text alone; the tests built on Stat
 * follow symbolic links. The recursive searches list through ListDirectory and keep the chain of
 * directories being walked in a WalkPath, so links can be followed without looping. Path mappings,
 * validators and the calls behind RenameNoReplace are process-wide statics without a lock.
 */
#include "vkOSUtils.h"

#include "vkException.h"

#include <dirent.h>
#include <fcntl.h>
#include <dlfcn.h>
#include <fnmatch.h>
#include <ftw.h>
#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <iostream>
#include <list>
#include <locale>
#include <utility>

// Last, so that basename is the POSIX one, which may change its argument.
#include <libgen.h>

namespace Vostrek {
namespace Base {

namespace {

constexpr std::uint64_t kFallbackPhysicalMemory = 536870912; // 512 MiB
constexpr std::uint64_t kSecondMemoryValue = std::uint64_t(1) << 60;
constexpr size_t kExecutablePathBufferSize = 1024;
// How many directories nftw may hold open at once. A deeper tree still works, because nftw then
// closes and reopens directories as it goes.
constexpr int kRemoveTreeOpenDirectories = 10240;

bool isSlash(char c)
{
    return c == '/' || c == '\\';
}

bool isParentSeparator(char c)
{
    return c == '/' || c == '\\' || c == ':';
}

// Runs basename or dirname on a writable, NUL-terminated copy, as both may change their argument.
// The result may point into that copy, so it is turned into a string before the copy goes away.
std::string withPlatformBuffer(const std::string &path, char *(*call)(char *))
{
    std::vector<char> copy(path.begin(), path.end());
    copy.push_back('\0');
    const char *result = call(copy.data());
    return result ? std::string(result) : std::string();
}

char *posixBaseName(char *path)
{
    return basename(path);
}

char *posixDirName(char *path)
{
    return dirname(path);
}

// With FTW_DEPTH a directory arrives after its contents as FTW_DP, so it goes through remove(),
// which takes empty directories as well as files. A nonzero result stops the walk.
int removeTreeEntry(const char *path, const struct stat *, int type, struct FTW *)
{
    return type == FTW_D ? rmdir(path) : std::remove(path);
}

} // namespace

// Cuts after the last slash of either kind, or after the last colon when there is no slash:
// "a/b:c" gives "a/" and "b:c", "C:x" gives "C:" and "x". Without a separator the whole path goes
// to directory and file is empty. Either output may be null, but directory must not point at path
// itself, which is read again for file.
void SplitPath(const std::string &path, std::string *directory, std::string *file)
{
    size_t i = path.find_last_of("/\\");
    if (i == std::string::npos)
        i = path.find_last_of(':');
    if (i == std::string::npos) {
        if (directory)
            *directory = path;
        if (file)
            file->clear();
        return;
    }
    if (directory)
        *directory = path.substr(0, i + 1);
    if (file)
        *file = path.substr(i + 1);
}

void SplitExtension(const std::string &path, std::string *stem, std::string *extension)
{
    // The last of these characters must be a dot with a name in front of it. "a/b.tar.gz" splits
    // into "a/b.tar" and ".gz", while "a/.profile" and "a.d/b" have no extension.
    const size_t i = path.find_last_of(".\\/:");
    const bool hasExtension = i != std::string::npos && i > 0 && path[i] == '.'
                              && !isParentSeparator(path[i - 1]) && path[i - 1] != '\0';
    if (!hasExtension) {
        if (stem)
            *stem = path;
        if (extension)
            extension->clear();
        return;
    }
    if (stem)
        *stem = path.substr(0, i);
    if (extension)
        *extension = path.substr(i);
}

// The text from the last c on, including c itself. A c before the last '/' belongs to a directory
// and does not count: "a.d/b" has no '.' suffix.
std::string GetSuffix(const std::string &path, char c)
{
    const size_t i = path.rfind(c);
    if (i == std::string::npos)
        return std::string();
    const size_t slash = path.rfind('/');
    if (slash != std::string::npos && i < slash)
        return std::string();
    // A path that is just a dot name, such as ".profile" or "..", has no suffix.
    if (c == '.' && (i == 0 || (i == 1 && path[0] == '.')))
        return std::string();
    return path.substr(i);
}

std::string JoinPath(const std::string &directory, const std::string &name)
{
    // No separator in front of a name joined onto nothing: a relative name
    // must not turn into a path from the root.
    if (directory.empty() || directory.back() == '/')
        return directory + name;
    return directory + '/' + name;
}

// Compares the last character with the whole separator, so a trailing separator is recognised only
// if it is one character long.
std::string JoinPath(const std::string &directory, const std::string &name, const std::string &separator)
{
    if (directory.empty() || directory.substr(directory.size() - 1) == separator)
        return directory + name;
    return directory + separator + name;
}

// An empty path stays empty, since a lone slash would turn it into the root.
std::string EnsureTrailingSlash(const std::string &path)
{
    if (path.empty() || path.back() == '/')
        return path;
    return path + '/';
}

// Drops the file part, then goes up levels directories; below 1 it stops after the file part. For
// "/a/b/c" and one level, the directory is "/a/b/" and the slash before "b" is at 2, so the result
// is "/a/". At the root the answer stays "/", which MakeDirectories uses as its end sign.
std::string GetParentDirectory(const std::string &path, int levels)
{
    std::string s;
    SplitPath(path, &s, nullptr);
    if (levels < 1)
        return s;

    // i marks the end of the directory still considered, without its trailing slash; otherwise the
    // first search would find that slash again.
    size_t i = s.size();
    if (i > 0 && isSlash(s[i - 1]))
        --i;
    while (levels > 0) {
        if (i == 0)
            return s.substr(0, 1);
        const size_t separator = s.find_last_of("/\\:", i - 1);
        if (separator == 0)
            return s.substr(0, 1);
        if (separator == std::string::npos) {
            // The relative path has run out of names. The first level up from "a/" is the current
            // directory, written as "", and each further one adds "../": three levels give
            // "../../".
            std::string up;
            for (int k = 1; k < levels; ++k)
                up += "../";
            return up;
        }
        // A drive root (C:\) or a doubled separator ends the walk.
        if (isParentSeparator(s[separator - 1]))
            return s.substr(0, separator + 1);
        i = separator;
        --levels;
    }
    return s.substr(0, i) + '/';
}

void ToForwardSlashes(std::string &path)
{
    std::replace(path.begin(), path.end(), '\\', '/');
}

void ToForwardSlashes(char *path)
{
    for (; path && *path; ++path) {
        if (*path == '\\')
            *path = '/';
    }
}

void ToBackslashes(std::string &path)
{
    std::replace(path.begin(), path.end(), '/', '\\');
}

void ToBackslashes(char *path)
{
    for (; path && *path; ++path) {
        if (*path == '/')
            *path = '\\';
    }
}

// An empty suffix matches every text; a null on either side matches nothing.
bool EndsWith(const char *text, const char *suffix)
{
    if (!text || !suffix)
        return false;
    const size_t textLength = std::strlen(text);
    const size_t suffixLength = std::strlen(suffix);
    if (textLength < suffixLength)
        return false;
    return std::memcmp(text + textLength - suffixLength, suffix, suffixLength) == 0;
}

void ReverseBytes(void *buffer, unsigned int length)
{
    if (!buffer || length < 2)
        return;
    auto *bytes = static_cast<unsigned char *>(buffer);
    std::reverse(bytes, bytes + length);
}

// Follows the POSIX rules for a trailing slash: "/usr/lib/" gives "lib", where SplitPath gives an
// empty file part.
std::string BaseName(const std::string &path)
{
    return withPlatformBuffer(path, posixBaseName);
}

std::string DirName(const std::string &path)
{
    return withPlatformBuffer(path, posixDirName);
}

// Follows symbolic links, so for Exists, IsDirectory and IsFile a link counts as its target and a
// dangling link as missing.
bool Stat(const std::string &path, struct stat &info)
{
    return ::stat(path.c_str(), &info) == 0;
}

bool Exists(const std::string &path)
{
    struct stat info;
    return !path.empty() && Stat(path, info);
}

bool IsDirectory(const std::string &path)
{
    struct stat info;
    return !path.empty() && Stat(path, info) && S_ISDIR(info.st_mode);
}

bool IsFile(const std::string &path)
{
    struct stat info;
    return !path.empty() && Stat(path, info) && S_ISREG(info.st_mode);
}

bool IsReadableRegularFile(const std::string &path)
{
    return IsFile(path) && IsReadable(path);
}

// An existing file is named by device and inode, as in "2049:131", so hard links and symbolic
// links to it share one identity. A file that does not exist yet gets its directory's identity
// plus its name.
std::string FileIdentity(const std::string &path)
{
    struct stat info;
    if (!path.empty() && Stat(path, info))
        return FileIdentity(std::uint64_t(info.st_dev), std::uint64_t(info.st_ino));
    return NameIdentity(path);
}

std::string FileIdentity(std::uint64_t device, std::uint64_t inode)
{
    // No "/": a name's identity always holds one.
    return std::to_string(device) + ':' + std::to_string(inode);
}

// Equal non-empty names are the same file even when nothing can be examined. An empty identity
// means unknown and matches nothing, so two unresolvable paths do not count as one file.
bool IsSameFile(const std::string &a, const std::string &b)
{
    if (!a.empty() && a == b)
        return true;
    const std::string identity = FileIdentity(a);
    return !identity.empty() && identity == FileIdentity(b);
}

namespace {

int systemRenameNoReplace(const char *from, const char *to)
{
    return ::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE);
}

// The calls RenameNoReplace makes, kept replaceable so that its fallbacks can be driven without a
// file system that lacks them. The static is built on first use.
RenameNoReplaceCalls &renameNoReplaceCalls()
{
    static RenameNoReplaceCalls s_calls{systemRenameNoReplace, ::link};
    return s_calls;
}

// Whether the entry at to is the very file at from: a hard link of it, not a
// symbolic link to it.
bool isLinkOf(const std::string &from, const std::string &to)
{
    struct stat source;
    struct stat name;
    return ::lstat(from.c_str(), &source) == 0 && ::lstat(to.c_str(), &name) == 0 && source.st_dev == name.st_dev
        && source.st_ino == name.st_ino;
}

} // namespace

// A null member puts the real call back, so passing an empty structure restores both.
void SetRenameNoReplaceCalls(const RenameNoReplaceCalls &calls)
{
    RenameNoReplaceCalls &current = renameNoReplaceCalls();
    current.renameNoReplace = calls.renameNoReplace ? calls.renameNoReplace : systemRenameNoReplace;
    current.link = calls.link ? calls.link : ::link;
}

// Tries up to three ways, each one only when the system says that it lacks the one before:
// renameat2, then link and unlink, then a check followed by a plain rename. On false errno tells
// why, EEXIST meaning that the name is taken.
bool RenameNoReplace(const std::string &from, const std::string &to)
{
    const RenameNoReplaceCalls &calls = renameNoReplaceCalls();
    if (calls.renameNoReplace(from.c_str(), to.c_str()) == 0)
        return true;
    // These errors mean that the kernel or file system does not offer the call. Others, EEXIST
    // among them, are the real answer and end the attempt.
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
        return false;
    // link() never replaces; the old name goes once the new one holds.
    if (calls.link(from.c_str(), to.c_str()) == 0) {
        ::unlink(from.c_str());
        return true;
    }
    if (errno == EEXIST) {
        // A network file system repeats a request whose reply was lost, and
        // the repeat meets the link the first one made: the name then holds
        // this very file, which is no one else's.
        if (isLinkOf(from, to)) {
            ::unlink(from.c_str());
            return true;
        }
        // The lstat calls in isLinkOf may have changed errno, and callers are to see that the name
        // is taken.
        errno = EEXIST;
        return false;
    }
    // EPERM is how link() reports a file system without hard links.
    if (errno != EPERM && errno != ENOSYS && errno != EOPNOTSUPP)
        return false;
    struct stat info;
    // lstat looks at the name itself, so a dangling symbolic link also counts as taken.
    if (::lstat(to.c_str(), &info) == 0) {
        errno = EEXIST;
        return false;
    }
    return std::rename(from.c_str(), to.c_str()) == 0;
}

// Identifies a name by its directory's device and inode, whether or not the file exists: "new.txt"
// and "./new.txt" both give something like "2049:77/new.txt". The directory must exist.
std::string NameIdentity(const std::string &path)
{
    const size_t slash = path.rfind('/');
    const std::string directory = slash == std::string::npos ? std::string(".") : path.substr(0, slash + 1);
    const std::string file = slash == std::string::npos ? path : path.substr(slash + 1);
    struct stat info;
    // A trailing slash leaves no file name, and "." and ".." name directories that have other
    // names too, so none of them gets an identity.
    if (file.empty() || file == "." || file == ".." || !Stat(directory, info))
        return std::string();
    return std::to_string(std::uint64_t(info.st_dev)) + ':' + std::to_string(std::uint64_t(info.st_ino)) + '/'
        + file;
}

// A file that cannot be examined gives 0, the same as an empty one.
std::uint64_t GetFileSize(const std::string &path)
{
    struct stat info;
    if (!Stat(path, info))
        return 0;
    return std::uint64_t(info.st_size);
}

bool MakeDirectory(const std::string &path, int mode)
{
    return ::mkdir(path.c_str(), mode_t(mode & 0xFFFF)) == 0;
}

// Climbs from path to the first existing ancestor, then creates downwards. With only "/a" present,
// "/a/b/c" collects "/a/b/" and "/a/b/c/". A path that exists already, or an empty one, succeeds
// without doing anything; after a failure the directories made so far stay.
bool MakeDirectories(const std::string &path, int mode)
{
    std::string p = EnsureTrailingSlash(path);
    std::list<std::string> missing;
    while (!p.empty() && !Exists(p)) {
        // In front, because a parent is found after its child but must be created before it.
        missing.push_front(p);
        const std::string parent = GetParentDirectory(p, 1);
        // The root is its own parent; without this the loop would not end if even that could not
        // be examined.
        if (parent == p)
            break;
        p = parent;
    }
    for (const std::string &directory : missing) {
        if (!MakeDirectory(directory, mode))
            return false;
    }
    return true;
}

bool ChangeDirectory(const std::string &path)
{
    return ::chdir(path.c_str()) == 0;
}

bool ChangeMode(const std::string &path, int mode)
{
    return ::chmod(path.c_str(), mode_t(mode)) == 0;
}

bool MakeReadWrite(const std::string &path)
{
    // Only the owner gains rights: opening a file to everyone is never
    // what "make it writable" should mean.
    struct stat info;
    if (!Stat(path, info))
        return false;
    // The mask drops the file type bits, which are not permissions, and keeps the rest: 0444
    // becomes 0644.
    return ::chmod(path.c_str(), (info.st_mode & 07777) | S_IRUSR | S_IWUSR) == 0;
}

// access() asks for the real user id, not the effective one, so the answer can differ from what
// open() does in a set-user-id program.
bool IsReadable(const std::string &path)
{
    return ::access(path.c_str(), R_OK) == 0;
}

bool IsWritable(const std::string &path)
{
    return ::access(path.c_str(), W_OK) == 0;
}

bool IsReadWrite(const std::string &path)
{
    return ::access(path.c_str(), R_OK | W_OK) == 0;
}

bool RemoveFile(const std::string &path)
{
    return std::remove(path.c_str()) == 0;
}

// FTW_DEPTH empties each directory before removing it, and FTW_PHYS removes a symbolic link itself
// instead of entering its target. The first failure stops the walk and leaves the rest of the tree
// in place.
bool RemoveTree(const std::string &path)
{
    return ::nftw(path.c_str(), removeTreeEntry, kRemoveTreeOpenDirectories, FTW_DEPTH | FTW_PHYS) == 0;
}

bool Rename(const char *from, const char *to)
{
    if (!from || !to) {
        errno = EINVAL;
        return false;
    }
    return std::rename(from, to) == 0;
}

// Every component must exist; otherwise realpath fails and the result is empty.
std::string RealPath(const std::string &path)
{
    // The platform sizes the result itself, so long paths cannot overflow.
    char *resolved = ::realpath(path.c_str(), nullptr);
    if (!resolved)
        return std::string();
    std::string result(resolved);
    std::free(resolved);
    return result;
}

std::string ResolvePath(const std::string &path)
{
    return RealPath(path);
}

std::string GetCurrentDirectory()
{
    std::vector<char> buffer(1024);
    for (;;) {
        if (::getcwd(buffer.data(), buffer.size()))
            return std::string(buffer.data());
        // ERANGE means that the buffer is too short, so it doubles from 1024 to 2048 and so on.
        // Other errors, such as a deleted current directory, would not go away with more room.
        if (errno != ERANGE)
            return std::string();
        buffer.resize(buffer.size() * 2);
    }
}

std::string GetTempDirectory()
{
    return "/var/tmp/";
}

// Both outputs are filled before anything can fail. Only total is measured; second is the same
// constant on every machine.
void GetPhysicalMemorySize(std::uint64_t &total, std::uint64_t &second)
{
    total = kFallbackPhysicalMemory;
    second = kSecondMemoryValue;
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGE_SIZE);
    if (pages <= 0 || pageSize <= 0) {
        std::cerr << "ERROR finding size of physical RAM" << std::endl;
        return;
    }
    // Widened before multiplying, so the product has 64 bits: 4194304 pages of 4096 bytes give 16
    // GiB.
    total = std::uint64_t(pages) * std::uint64_t(pageSize);
}

std::string GetFullExecutablePath()
{
    char buffer[kExecutablePathBufferSize];
    const ssize_t length = ::readlink("/proc/self/exe", buffer, sizeof buffer);
    if (length < 0) {
        ThrowException(Exceptions::OSException(), "Couldn't get executable path: " + LastErrorString(),
                       "Core/Base/src/vkOSUtils", __LINE__, "std::string Vostrek::Base::GetFullExecutablePath()");
    }
    // readlink truncates silently: a full buffer may hold only part of the path.
    if (size_t(length) >= sizeof buffer) {
        ThrowException(Exceptions::OSException(), "Couldn't get executable path, buffer size too small!",
                       "Core/Base/src/vkOSUtils", __LINE__, "std::string Vostrek::Base::GetFullExecutablePath()");
    }
    // readlink writes no terminating NUL, so the length it returned bounds the text.
    return RealPath(std::string(buffer, size_t(length)));
}

// A variable set to nothing gives true and an empty value; an unset one gives false and leaves
// value alone.
bool GetEnvironmentVariable(const std::string &name, std::string &value)
{
    const char *text = std::getenv(name.c_str());
    if (!text)
        return false;
    value = text;
    return true;
}

// Asks the user database for the real user id and does not look at USER. getpwuid returns shared
// static storage, so the name is copied at once.
std::string GetUserName()
{
    const struct passwd *entry = ::getpwuid(::getuid());
    return entry && entry->pw_name ? std::string(entry->pw_name) : std::string();
}

// The directory from the user database, whatever HOME says.
std::string GetHomeDirectory()
{
    const struct passwd *entry = ::getpwuid(::getuid());
    return entry && entry->pw_dir ? std::string(entry->pw_dir) : std::string();
}

int GetProcessId()
{
    return int(::getpid());
}

int SleepMilliseconds(std::uint32_t milliseconds)
{
    // Whole seconds apart: milliseconds * 1000 does not fit 32 bits above
    // about 71 minutes.
    struct timespec duration;
    duration.tv_sec = time_t(milliseconds / 1000);
    duration.tv_nsec = long(milliseconds % 1000) * 1000000L;
    // A signal ends the sleep early with -1 and EINTR; the remaining time is not slept.
    return ::nanosleep(&duration, nullptr);
}

std::string ErrorString(int errorNumber)
{
    char buffer[256];
    // The GNU strerror_r may return a constant text and leave buffer unused, so its return value
    // is taken and not the buffer.
    return std::string(::strerror_r(errorNumber, buffer, sizeof buffer));
}

std::string LastErrorString()
{
    return ErrorString(errno);
}

// Text that does not fit is cut, and the buffer ends in a NUL in every case where it has room for
// one.
void FormatString(char *buffer, std::size_t size, const char *format, ...)
{
    if (!buffer || size == 0)
        return;
    if (!format) {
        buffer[0] = '\0';
        return;
    }
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(buffer, size, format, arguments);
    va_end(arguments);
}

// On failure path receives an error text or nothing, so the result must be tested before path is
// used.
bool GetModulePath(std::string &path, const void *address)
{
    Dl_info info;
    if (::dladdr(address, &info) != 0 && info.dli_fname) {
        path = info.dli_fname;
        return true;
    }
    const char *error = ::dlerror();
    path = error ? error : "";
    return false;
}

WalkCanceller::~WalkCanceller() = default;

namespace {

// Identifies a directory on the current walk's path, so that a link back to
// an ancestor cannot send a walk round in circles.
class WalkPath
{
public:
    // False when the directory is already being walked further up.
    bool enter(const std::string &directory)
    {
        struct stat info;
        if (!Stat(directory, info)) {
            // A directory that cannot be examined still gets an entry, so that the matching
            // leave() removes this one and not its parent's.
            m_entries.emplace_back(0, 0);
            return true;
        }
        // Inode numbers repeat between file systems, so the device is part of the identity.
        const std::pair<dev_t, ino_t> id(info.st_dev, info.st_ino);
        if (std::find(m_entries.begin(), m_entries.end(), id) != m_entries.end())
            return false;
        m_entries.push_back(id);
        return true;
    }

    // To be called once for each enter() that returned true; a refused enter() added nothing.
    void leave() { m_entries.pop_back(); }

private:
    // From the start directory down to the current one. Finished directories are gone, so one
    // reached through two sibling links is walked twice.
    std::vector<std::pair<dev_t, ino_t>> m_entries;
};

// Depth first: a file directly in a directory wins over one further down, and among subdirectories
// the order of the listing decides. found is written only on success.
bool findFileIn(const std::string &directory, const std::string &name, std::string &found, WalkPath &walkPath)
{
    std::string d = directory;
    ToForwardSlashes(d);
    const std::string candidate = JoinPath(d, name, "/");
    if (IsFile(candidate)) {
        found = candidate;
        return true;
    }
    if (!walkPath.enter(d))
        return false;
    std::vector<std::string> files;
    std::vector<std::string> directories;
    bool result = false;
    // A directory that cannot be listed is passed over here, whereas CollectWalk ends with false.
    if (ListDirectory(d, files, directories, kListDirectories)) {
        for (const std::string &sub : directories) {
            if (findFileIn(JoinPath(d, sub, "/"), name, found, walkPath)) {
                result = true;
                break;
            }
        }
    }
    walkPath.leave();
    return result;
}

// The walk behind CollectFilePaths and CollectFileNames, which differ in what collect does with a
// match. walk() handles cancelling and loops, walkEntered() the contents, and each calls the other
// for subdirectories.
struct CollectWalk
{
    std::string extension;
    // Both switches are on for exactly 1; other values count as off.
    int recursive;
    int skipHidden;
    WalkCanceller *canceller;
    bool forwardSlashes;
    // Called with the walked directory and a matching file's bare name.
    std::function<void(const std::string &, const std::string &)> collect;
    WalkPath walkPath;

    bool walk(std::string directory)
    {
        // Asked before a directory is listed. A yes is kept in cancelled, and the false result
        // passes up through all levels; what was collected until then stays.
        if (canceller && !canceller->cancelled) {
            canceller->cancelled = canceller->ShouldCancel();
            if (canceller->cancelled)
                return false;
        }
        if (forwardSlashes)
            ToForwardSlashes(directory);
        // A link back to an ancestor is no error: its files are being collected further up
        // already.
        if (!walkPath.enter(directory))
            return true;
        const bool result = walkEntered(directory);
        walkPath.leave();
        return result;
    }

    bool walkEntered(const std::string &directory)
    {
        std::vector<std::string> files;
        std::vector<std::string> directories;
        // One unreadable directory ends the whole walk. The caller tells this from a cancelled
        // walk by the canceller's flag.
        if (!ListDirectory(directory, files, directories, kListAll))
            return false;
        for (const std::string &name : files) {
            // extension includes its dot and is compared with the last suffix alone: "a.tar.gz"
            // matches ".gz" but not ".tar.gz".
            if (extension.empty() || GetSuffix(name, '.') == extension)
                collect(directory, name);
        }
        if (recursive != 1)
            return true;
        for (const std::string &sub : directories) {
            // Leaves out hidden directories with all they hold; hidden files in a visited
            // directory are still collected.
            if (skipHidden == 1 && !sub.empty() && sub[0] == '.')
                continue;
            if (!walk(JoinPath(directory, sub, "/")))
                return false;
        }
        return true;
    }
};

// The first entry that matches, in table order, replaces its prefix and ends the search, so a
// replacement is not mapped again. With folded prefix "x:/data/" and replacement "/mnt/",
// "X:/Data/a" becomes "/mnt/a".
void applyMappings(const std::vector<PathMapping> &table, std::string &path)
{
    const std::locale locale;
    const auto beginsFolded = [&](const std::string &prefix) {
        if (path.size() < prefix.size())
            return false;
        for (size_t i = 0; i < prefix.size(); ++i) {
            if (std::toupper(path[i], locale) != std::toupper(prefix[i], locale))
                return false;
        }
        return true;
    };
    for (const PathMapping &mapping : table) {
        // Empty prefixes are passed over, since they would match every path. Within one entry the
        // folded prefix is tried before the exact one.
        if (!mapping.foldedPrefix.empty() && beginsFolded(mapping.foldedPrefix)) {
            path.replace(0, mapping.foldedPrefix.size(), mapping.replacement);
            return;
        }
        if (!mapping.exactPrefix.empty() && path.compare(0, mapping.exactPrefix.size(), mapping.exactPrefix) == 0) {
            path.replace(0, mapping.exactPrefix.size(), mapping.replacement);
            return;
        }
    }
}

// Set up before other threads use them; nothing here locks.
std::vector<PathMapping> &mappingTable()
{
    static std::vector<PathMapping> table;
    return table;
}

std::vector<PathMapping> &fallbackMappingTable()
{
    static std::vector<PathMapping> table;
    return table;
}

// A set, so registering a validator twice keeps one entry, and a single unregister removes it.
std::set<PathValidator> &validators()
{
    static std::set<PathValidator> set;
    return set;
}

// Independent of the locale, and also defined for negative char values, which std::isdigit does
// not accept.
bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

} // namespace

// Appends to both lists in the order readdir gives, which is not sorted. False means that the
// directory could not be opened.
bool ListDirectory(const std::string &directory, std::vector<std::string> &files,
                   std::vector<std::string> &directories, int flags)
{
    DIR *handle = ::opendir(directory.c_str());
    if (!handle)
        return false;
    while (const struct dirent *entry = ::readdir(handle)) {
        const std::string name(entry->d_name);
        if (name == "." || name == "..")
            continue;
        // Links to directories count as directories. Everything else, including devices and
        // dangling links, goes to files.
        if (IsDirectory(directory + '/' + name)) {
            if (flags & kListDirectories)
                directories.push_back(name);
        } else if (flags & kListFiles) {
            files.push_back(name);
        }
    }
    ::closedir(handle);
    return true;
}

bool ListDirectory(const std::string &directory, std::vector<std::string> &files,
                   std::vector<std::string> &directories)
{
    return ListDirectory(directory, files, directories, kListAll);
}

bool ListFiles(const std::string &directory, std::vector<std::string> &files)
{
    std::vector<std::string> directories;
    return ListDirectory(directory, files, directories, kListFiles);
}

// Does not examine the entries, which saves a stat for each name compared with ListDirectory.
bool ListEntries(const std::string &directory, std::vector<std::string> &names)
{
    DIR *handle = ::opendir(directory.c_str());
    if (!handle)
        return false;
    while (const struct dirent *entry = ::readdir(handle)) {
        const std::string name(entry->d_name);
        if (name != "." && name != "..")
            names.push_back(name);
    }
    ::closedir(handle);
    return true;
}

bool FindFile(const std::string &directory, const std::string &name, std::string &found)
{
    WalkPath walkPath;
    return findFileIn(directory, name, found, walkPath);
}

// The set sorts the full paths and drops duplicates. Paths found before a failure or a cancel
// remain in it.
bool CollectFilePaths(std::string directory, std::set<std::string> &paths, const std::string &extension,
                      int recursive, int skipHidden, WalkCanceller *canceller)
{
    CollectWalk walk{extension, recursive, skipHidden, canceller, true,
                     [&paths](const std::string &dir, const std::string &name) {
                         paths.insert(JoinPath(dir, name, "/"));
                     },
                     WalkPath()};
    return walk.walk(std::move(directory));
}

// Bare names in the order of the walk, so files of the same name in different directories appear
// several times.
bool CollectFileNames(std::string directory, std::vector<std::string> &names, const std::string &extension,
                      int recursive, int skipHidden, WalkCanceller *canceller)
{
    CollectWalk walk{extension, recursive, skipHidden, canceller, false,
                     [&names](const std::string &, const std::string &name) { names.push_back(name); },
                     WalkPath()};
    return walk.walk(std::move(directory));
}

void Glob(const std::string &pattern, std::vector<std::string> &paths)
{
    const std::string directory = DirName(pattern);
    const std::string base = BaseName(pattern);
    std::vector<std::string> names;
    ListEntries(directory, names);
    for (const std::string &name : names) {
        // Without flags, "*" also matches names with a leading dot, unlike in a shell.
        if (::fnmatch(base.c_str(), name.c_str(), 0) == 0)
            paths.push_back(JoinPath(directory, name));
    }
}

// Clears paths first, where Glob appends. The matches stay grouped in the order of the
// directories.
void GlobInDirectories(const std::string &pattern, const std::vector<std::string> &directories,
                       std::vector<std::string> &paths)
{
    paths.clear();
    for (const std::string &directory : directories)
        Glob(JoinPath(directory, pattern), paths);
}

void GlobInDirectories(const std::string &pattern, const std::vector<const char *> &directories,
                       std::vector<std::string> &paths)
{
    paths.clear();
    for (const char *directory : directories) {
        if (directory)
            Glob(JoinPath(directory, pattern), paths);
    }
}

void *OpenLibrary(const std::string &path)
{
    // RTLD_NOW resolves all functions at once, so a missing one fails here and not at its first
    // call.
    return ::dlopen(path.c_str(), RTLD_NOW);
}

// The first directory whose library loads wins. An empty directory leaves the bare name, for which
// dlopen searches its usual places.
void *OpenLibrary(const std::string &name, const std::vector<std::string> &directories)
{
    for (const std::string &directory : directories) {
        if (void *handle = OpenLibrary(JoinPath(directory, name)))
            return handle;
    }
    return nullptr;
}

void *OpenLibrary(const std::string &name, const std::vector<const char *> &directories)
{
    for (const char *directory : directories) {
        if (!directory)
            continue;
        if (void *handle = OpenLibrary(JoinPath(directory, name)))
            return handle;
    }
    return nullptr;
}

// Appends the parts between colons: "a::b" gives "a", "" and "b", while "a:" gives just "a".
void SplitPathList(const std::string &list, std::vector<std::string> &paths)
{
    // Going through c_str() ends the list at the first NUL.
    const std::string text(list.c_str());
    size_t pos = 0;
    while (pos < text.size()) {
        const size_t colon = text.find(':', pos);
        if (colon == std::string::npos) {
            paths.push_back(text.substr(pos));
            return;
        }
        paths.push_back(text.substr(pos, colon - pos));
        pos = colon + 1;
    }
}

// Added at the end, so an earlier entry for the same prefix keeps precedence.
void AddPathMapping(const std::string &foldedPrefix, const std::string &replacement,
                    const std::string &exactPrefix)
{
    mappingTable().push_back(PathMapping{foldedPrefix, replacement, exactPrefix});
}

std::vector<PathMapping> GetPathMappings()
{
    return mappingTable();
}

void SetFallbackPathMappings(const std::vector<PathMapping> &mappings)
{
    fallbackMappingTable() = mappings;
}

std::vector<PathMapping> GetFallbackPathMappings()
{
    return fallbackMappingTable();
}

// The main table changes path itself. If it changes nothing, the fallback table is tried on a
// copy: with a fallback from "/old/" to "/new/", "/old/a" returns "/new/a" and path stays
// "/old/a".
std::string RemapPath(std::string &path)
{
    const std::string original = path;
    applyMappings(mappingTable(), path);
    if (path != original)
        return path;
    std::string fallback = path;
    applyMappings(fallbackMappingTable(), fallback);
    return fallback;
}

void RegisterPathValidator(PathValidator validator)
{
    if (validator)
        validators().insert(validator);
}

void UnregisterPathValidator(PathValidator validator)
{
    validators().erase(validator);
}

// The first validator to refuse decides. An empty path passes without being asked about, and with
// no validators every path passes.
bool ValidatePath(const std::string &path)
{
    if (path.empty())
        return true;
    for (PathValidator validator : validators()) {
        if (!validator(path))
            return false;
    }
    return true;
}

// Compares text without regard to case and runs of digits by size, with the sign telling the
// order; null counts as "". With deferNumbers a number decides only if the text around it is
// equal: "a2c" against "a10b" is negative without it, as 2 is below 10, and positive with it, as
// "c" follows "b".
int NaturalCompare(const char *a, const char *b, bool deferNumbers)
{
    if (!a)
        a = "";
    if (!b)
        b = "";
    int r = 0;
    for (;;) {
        if (isDigit(*a) && isDigit(*b)) {
            while (isDigit(*a) && isDigit(*b) && *a == *b) {
                ++a;
                ++b;
            }
            // The first digits that differ decide between runs of equal length: "12" against "15"
            // skips the 1 and gives 2 - 5 = -3.
            const int d = isDigit(*a) && isDigit(*b) ? int(*a) - int(*b) : 0;
            int na = 0;
            int nb = 0;
            for (; isDigit(*a); ++a)
                ++na;
            for (; isDigit(*b); ++b)
                ++nb;
            if (r == 0) {
                // More remaining digits mean the larger number, so runs of any length work without
                // overflow: "9" against "10" gives 1 - 2 = -1. The first difference is kept, and
                // later numbers do not change it.
                r = na != nb ? na - nb : d;
                if (!deferNumbers && r != 0)
                    return r;
            }
        }
        // Unsigned, because tolower is undefined for negative values other than EOF.
        const int ca = static_cast<unsigned char>(*a);
        const int cb = static_cast<unsigned char>(*b);
        if (ca != cb) {
            const int lowered = std::tolower(ca) - std::tolower(cb);
            // The same letter in both cases: lower case sorts first.
            return lowered != 0 ? lowered : cb - ca;
        }
        // Both texts end here, so a deferred number difference decides, or 0 when there was none.
        if (ca == 0)
            return r;
        ++a;
        ++b;
    }
}

} // namespace Base
} // namespace Vostrek
