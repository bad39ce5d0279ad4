#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

// Path strings, files, directories and process queries over the platform's
// own calls. Paths are byte strings as the platform takes them. Functions
// that wrap a platform call return false on failure and leave errno set.
namespace Vostrek {
namespace Base {

// Path strings (no file-system access).

// A path without any separator is all directory: "name" gives ("name", "").
void SplitPath(const std::string &path, std::string *directory = nullptr, std::string *file = nullptr);
// The extension keeps its dot; a leading dot names a hidden file, not one.
void SplitExtension(const std::string &path, std::string *stem = nullptr, std::string *extension = nullptr);
// From the last c to the end of the last "/"-separated component.
std::string GetSuffix(const std::string &path, char c);
std::string JoinPath(const std::string &directory, const std::string &name);
std::string JoinPath(const std::string &directory, const std::string &name, const std::string &separator);
std::string EnsureTrailingSlash(const std::string &path);
// Walks up `levels` components; the directory part of a path counts as
// level 0. Past a relative path's top it answers with "../" steps.
std::string GetParentDirectory(const std::string &path, int levels);
void ToForwardSlashes(std::string &path);
void ToForwardSlashes(char *path);
void ToBackslashes(std::string &path);
void ToBackslashes(char *path);
bool EndsWith(const char *text, const char *suffix);
void ReverseBytes(void *buffer, unsigned int length);
std::string BaseName(const std::string &path);
std::string DirName(const std::string &path);

// File system.

bool Stat(const std::string &path, struct stat &info);
bool Exists(const std::string &path);
bool IsDirectory(const std::string &path);
bool IsFile(const std::string &path);
// A readable regular file once links are followed: what every open of a
// user's file checks first, since a FIFO, a device or a socket would block
// its reader or feed it without end.
bool IsReadableRegularFile(const std::string &path);
// What path means, for telling whether two paths mean one file: an
// existing file by its device and inode, whatever its names (a hard link, a
// symbolic link, another spelling of its folders); where no file is, the
// name's identity (NameIdentity), the place a file made there would take.
// The two kinds never match each other. Empty when neither can be told.
std::string FileIdentity(const std::string &path);
// The identity FileIdentity gives the existing file with this device and
// inode (one held open, or under a lock).
std::string FileIdentity(std::uint64_t device, std::uint64_t inode);
// Whether both paths mean one file by FileIdentity: one existing file under
// any of its names, or one free name under any spelling of its folder. The
// same spelling is the same name even where its folder cannot be looked at.
bool IsSameFile(const std::string &a, const std::string &b);
// Gives the file at from the name to in one step, unless something is at to
// by then: false with errno EEXIST, and nothing moved. Where the file system
// has no such rename, a hard link and the removal of from do the same; only
// where it has neither is the name looked at first, and a file put there in
// the moment between is replaced.
bool RenameNoReplace(const std::string &from, const std::string &to);
// The system's calls behind RenameNoReplace, each answering as the system
// does (0, or -1 with errno set). Replaceable so that the ways taken on file
// systems that lack a call can be tried on any; a null member is the
// system's own. Set before other threads rename.
struct RenameNoReplaceCalls
{
    // renameat2() with RENAME_NOREPLACE.
    int (*renameNoReplace)(const char *from, const char *to) = nullptr;
    int (*link)(const char *from, const char *to) = nullptr;
};
void SetRenameNoReplaceCalls(const RenameNoReplaceCalls &calls);
// What names the place of path, whatever the spelling of its folder (a
// linked folder, a bind mount, ".."): the folder's device and inode and the
// last component. Empty when the folder cannot be looked at.
std::string NameIdentity(const std::string &path);
std::uint64_t GetFileSize(const std::string &path);
bool MakeDirectory(const std::string &path, int mode);
// Creates every missing directory of the chain, top-most first.
bool MakeDirectories(const std::string &path, int mode);
bool ChangeDirectory(const std::string &path);
bool ChangeMode(const std::string &path, int mode);
// Gives the owner read and write permission; the other mode bits stay.
bool MakeReadWrite(const std::string &path);
bool IsReadable(const std::string &path);
bool IsWritable(const std::string &path);
bool IsReadWrite(const std::string &path);
bool RemoveFile(const std::string &path);
// Removes the path and everything below it, without following links.
bool RemoveTree(const std::string &path);
bool Rename(const char *from, const char *to);
// Absolute, with links, "." and ".." resolved; "" when the path cannot be
// resolved. Both are safe on any thread.
std::string RealPath(const std::string &path);
std::string ResolvePath(const std::string &path);
std::string GetCurrentDirectory();
std::string GetTempDirectory();

// Process and system.

// total: installed memory in bytes (512 MiB when it cannot be found);
// second: always 2^60.
void GetPhysicalMemorySize(std::uint64_t &total, std::uint64_t &second);
// Throws Exceptions::OSException when the path cannot be read.
std::string GetFullExecutablePath();
// Leaves value unchanged and returns false when the variable is not set.
bool GetEnvironmentVariable(const std::string &name, std::string &value);
std::string GetUserName();
std::string GetHomeDirectory();
int GetProcessId();
int SleepMilliseconds(std::uint32_t milliseconds);
std::string ErrorString(int errorNumber);
std::string LastErrorString();
void FormatString(char *buffer, std::size_t size, const char *format, ...) __attribute__((format(printf, 3, 4)));
// The file of the program or library that holds the address; on failure
// path receives the loader's error text.
bool GetModulePath(std::string &path, const void *address);

// Directory listing and search. Names come in the platform's directory
// order; "." and ".." are never listed.

enum ListFlags {
    kListFiles = 1,
    kListDirectories = 2,
    kListAll = kListFiles | kListDirectories,
};

// Appends bare names; an entry that cannot be stat'ed counts as a file.
bool ListDirectory(const std::string &directory, std::vector<std::string> &files,
                   std::vector<std::string> &directories, int flags);
bool ListDirectory(const std::string &directory, std::vector<std::string> &files,
                   std::vector<std::string> &directories);
bool ListFiles(const std::string &directory, std::vector<std::string> &files);
bool ListEntries(const std::string &directory, std::vector<std::string> &names);

// Depth first; `name` may hold "/".
bool FindFile(const std::string &directory, const std::string &name, std::string &found);

// Lets a long tree walk be stopped: asked once per directory until it
// answers true.
class WalkCanceller
{
public:
    virtual ~WalkCanceller();
    virtual bool ShouldCancel() = 0;

    bool cancelled = false;
};

// extension includes its dot and is compared exactly; empty takes every
// file. A directory already on the walk's path (a link loop) is skipped.
bool CollectFilePaths(std::string directory, std::set<std::string> &paths, const std::string &extension,
                      int recursive, int skipHidden, WalkCanceller *canceller);
bool CollectFileNames(std::string directory, std::vector<std::string> &names, const std::string &extension,
                      int recursive, int skipHidden, WalkCanceller *canceller);

// Wildcards in the last component only.
void Glob(const std::string &pattern, std::vector<std::string> &paths);
void GlobInDirectories(const std::string &pattern, const std::vector<std::string> &directories,
                       std::vector<std::string> &paths);
void GlobInDirectories(const std::string &pattern, const std::vector<const char *> &directories,
                       std::vector<std::string> &paths);

void *OpenLibrary(const std::string &path);
void *OpenLibrary(const std::string &name, const std::vector<std::string> &directories);
void *OpenLibrary(const std::string &name, const std::vector<const char *> &directories);

// "a::b:" gives "a", "", "b".
void SplitPathList(const std::string &list, std::vector<std::string> &paths);

// Path mapping: rewrites a path prefix, e.g. a drive of another machine.

struct PathMapping
{
    std::string foldedPrefix; // compared without regard to case; empty = unused
    std::string replacement;
    std::string exactPrefix; // compared exactly; empty = unused
};

void AddPathMapping(const std::string &foldedPrefix, const std::string &replacement,
                    const std::string &exactPrefix);
std::vector<PathMapping> GetPathMappings();
void SetFallbackPathMappings(const std::vector<PathMapping> &mappings);
std::vector<PathMapping> GetFallbackPathMappings();
// Applies the first matching rule of the mapping table to `path` in place.
// When none matches, the fallback table's result is returned while `path`
// keeps its text.
std::string RemapPath(std::string &path);

using PathValidator = bool (*)(std::string path);
void RegisterPathValidator(PathValidator validator);
void UnregisterPathValidator(PathValidator validator);
// True for an empty path; otherwise whether every registered validator agrees.
bool ValidatePath(const std::string &path);

// Orders names with numbers by value ("img2" before "img10") and a
// lower-case letter before its upper-case form. With deferNumbers a
// difference in numbers decides only when the rest is equal.
int NaturalCompare(const char *a, const char *b, bool deferNumbers);

} // namespace Base
} // namespace Vostrek
