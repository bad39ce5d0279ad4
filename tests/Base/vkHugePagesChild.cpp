// A program that starts again with huge pages as the application does and
// says, on every start, its process id, its tunables and its arguments.
#include <vkHugePages.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char **argv)
{
    const char *tunables = std::getenv("GLIBC_TUNABLES");
    std::printf("pid=%d tunables=%s args=", int(getpid()), tunables ? tunables : "(unset)");
    for (int i = 1; i < argc; ++i)
        std::printf("%s%s", i > 1 ? "|" : "", argv[i]);
    std::printf("\n");
    // Before the new start replaces the buffer.
    std::fflush(stdout);
    Vostrek::Base::RestartWithHugePages(argv);
    return 0;
}
