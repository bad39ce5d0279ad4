/*
 * Decides whether this process should run with glibc's huge page tunable and restarts it if so.
 * The two string functions do the decision and its undoing on plain text, so they can be tried
 * without touching the environment; RestartWithHugePages feeds them the real variable, library
 * version and kernel mode. The restarted image finds the entry in its own environment, gets an
 * empty answer and carries on, which ends the cycle. AdviseHugePages stands apart and works on one
 * block.
 */
#include "vkHugePages.h"

#include <gnu/libc-version.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

namespace Vostrek {
namespace Base {

namespace {

const char kTunablesVariable[] = "GLIBC_TUNABLES";
const char kHugePageTunable[] = "glibc.malloc.hugetlb";
// 1: madvise(MADV_HUGEPAGE) on malloc's mappings, which is what the
// kernel's "madvise" mode waits for. 2 would need reserved hugetlbfs pages.
const char kHugePageSetting[] = "glibc.malloc.hugetlb=1";
const char kHugePageModeFile[] = "/sys/kernel/mm/transparent_hugepage/enabled";

// Splits at each colon. Empty entries in the middle are kept, while an empty text gives no entries
// and a trailing colon adds none.
std::vector<std::string> splitEntries(const std::string &tunables)
{
    std::vector<std::string> entries;
    std::string entry;
    std::istringstream stream(tunables);
    while (std::getline(stream, entry, ':'))
        entries.push_back(entry);
    return entries;
}

std::string entryName(const std::string &entry)
{
    return entry.substr(0, entry.find('='));
}

// 2.35 brought the tunable; older versions ignore it silently, which would
// cost a start for nothing.
bool libcKnowsHugePageTunable(const std::string &version)
{
    // Compared as numbers, since as text "2.4" would sort after "2.35". A text without two numbers
    // counts as too old.
    int major = 0;
    int minor = 0;
    if (std::sscanf(version.c_str(), "%d.%d", &major, &minor) != 2)
        return false;
    return major > 2 || (major == 2 && minor >= 35);
}

bool hugePagesEnabled(const std::string &mode)
{
    // For "always [madvise] never" the brackets stand at 7 and 15, so 7 characters from 8 on are
    // taken: "madvise".
    const std::string::size_type open = mode.find('[');
    const std::string::size_type close = mode.find(']', open);
    if (open == std::string::npos || close == std::string::npos)
        return false;
    const std::string selected = mode.substr(open + 1, close - open - 1);
    return selected == "always" || selected == "madvise";
}

// A file that cannot be opened gives an empty line, which hugePagesEnabled then reads as off.
std::string readFirstLine(const char *path)
{
    std::ifstream file(path);
    std::string line;
    std::getline(file, line);
    return line;
}

} // namespace

std::string HugePageTunables(const char *current, const std::string &libcVersion, const std::string &hugePageMode)
{
    if (!libcKnowsHugePageTunable(libcVersion) || !hugePagesEnabled(hugePageMode))
        return std::string();
    const std::string tunables = current ? current : "";
    for (const std::string &entry : splitEntries(tunables)) {
        // The name alone is compared, so a user's "=0" also stops the restart.
        if (entryName(entry) == kHugePageTunable)
            return std::string();
    }
    return tunables.empty() ? std::string(kHugePageSetting) : tunables + ':' + kHugePageSetting;
}

std::string WithoutHugePageTunable(const std::string &current)
{
    std::string result;
    for (const std::string &entry : splitEntries(current)) {
        // The whole entry is compared here, so another value set by the user stays.
        if (entry == kHugePageSetting)
            continue;
        if (!result.empty())
            result += ':';
        result += entry;
    }
    return result;
}

void RestartWithHugePages(char **argv)
{
#if defined(__SANITIZE_ADDRESS__)
    (void)argv;
#else
    const char *current = std::getenv(kTunablesVariable);
    const std::string tunables = HugePageTunables(current, gnu_get_libc_version(), readFirstLine(kHugePageModeFile));
    if (tunables.empty() || !argv || !argv[0])
        return;
    // Copied: setenv may free the string getenv gave.
    const bool wasSet = current != nullptr;
    const std::string previous = wasSet ? current : "";
    if (setenv(kTunablesVariable, tunables.c_str(), 1) != 0)
        return;
    // Returns only on failure. On success no destructors or exit handlers run and unflushed output
    // is lost, hence the call at the very start of main.
    execv("/proc/self/exe", argv);
    // Still here: run on as started, with the environment as it was, so
    // that no child inherits a setting this process does not have.
    if (wasSet)
        setenv(kTunablesVariable, previous.c_str(), 1);
    else
        unsetenv(kTunablesVariable);
#endif
}

void AdviseHugePages(void *data, std::size_t bytes)
{
#ifdef __linux__
    constexpr std::uintptr_t kHugePageBytes = std::uintptr_t(2) << 20;
    const auto begin = reinterpret_cast<std::uintptr_t>(data);
    // Rounds the start up and the end down to 2 MB. A block of 8 MB starting at 3 MB ends at 11
    // MB, so 4 MB to 10 MB is advised; a small block may leave nothing.
    const std::uintptr_t first = (begin + kHugePageBytes - 1) & ~(kHugePageBytes - 1);
    const std::uintptr_t last = (begin + bytes) & ~(kHugePageBytes - 1);
    if (last > first)
        madvise(reinterpret_cast<void *>(first), last - first, MADV_HUGEPAGE);
#else
    (void)data;
    (void)bytes;
#endif
}

} // namespace Base
} // namespace Vostrek
