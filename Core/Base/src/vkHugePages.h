#pragma once

#include <cstddef>
#include <string>

// Large allocations on transparent huge pages. The renderer's buffers and
// the decoded passes are hundreds of megabytes that are touched once
// before the first image; on 4 KB pages that costs a fault per page, on
// huge pages one per 2 MB. glibc turns this on through its
// glibc.malloc.hugetlb tunable, which it reads only when a process starts,
// so a program that wants it for itself starts again with it set. The
// tunable does not reach the heaps glibc gives other threads: a block a
// worker thread allocates is advised on its own (AdviseHugePages).
namespace Vostrek {
namespace Base {

// The GLIBC_TUNABLES value to start again with, or "" when the process runs
// on as it is: the value already names glibc.malloc.hugetlb (the user's
// choice, or this process has started again already), the C library is
// older than 2.35 and knows no such tunable, or the kernel's transparent
// huge pages are off. current is null when the variable is not set;
// libcVersion is gnu_get_libc_version()'s text, hugePageMode the text of
// /sys/kernel/mm/transparent_hugepage/enabled ("always [madvise] never",
// the bracketed word being the mode; "" when the file is missing).
std::string HugePageTunables(const char *current, const std::string &libcVersion, const std::string &hugePageMode);

// current without the glibc.malloc.hugetlb=1 entry HugePageTunables adds,
// for a child process that should decide for itself; other entries keep
// their order.
std::string WithoutHugePageTunable(const std::string &current);

// Call first in main, before any thread exists: when HugePageTunables asks
// for it, executes /proc/self/exe again with argv and the tunable set. The
// process id stays, so nothing that identifies the process changes. Returns
// when the process runs on as it is, also when the new start fails.
// Sanitizer builds never start again: their allocator is not glibc's.
// GLIBC_TUNABLES=glibc.malloc.hugetlb=0 keeps the C library's default
// (under valgrind, say, whose tools do not follow the new start).
void RestartWithHugePages(char **argv);

// Asks for huge pages under the whole 2 MB pages of a block not yet
// written (Linux; elsewhere nothing). Advice only: refused, the block works
// the same on small pages.
void AdviseHugePages(void *data, std::size_t bytes);

} // namespace Base
} // namespace Vostrek
