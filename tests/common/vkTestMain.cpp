#include "common/vkTestSupport.h"

#include <gtest/gtest.h>
#include <log4cplus/initializer.h>

#include <QApplication>
#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <csignal>
#include <cstring>
#include <iostream>
#include <memory>

#ifndef __SANITIZE_ADDRESS__
#include <execinfo.h>
#include <unistd.h>
#endif

#ifdef __SANITIZE_ADDRESS__
#include <QElapsedTimer>
#include <QEventLoop>

#include <dlfcn.h>
#include <link.h>

#include <string>
#include <vector>
#endif

namespace VkTest {
extern QString g_runFolder;
extern QString g_glDisplay;
}

namespace {

bool isListingOnly(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--gtest_list_tests") == 0)
            return true;
    }
    return false;
}

// Each run gets its own HOME, settings and cache folders, so no test sees
// the user's files or another run's.
void isolateUserFolders(const QString &root)
{
    const struct {
        const char *variable;
        const char *folder;
    } folders[] = {
        {"HOME", "home"},
        {"XDG_CONFIG_HOME", "config"},
        {"XDG_CACHE_HOME", "cache"},
        {"XDG_DATA_HOME", "data"},
        {"XDG_RUNTIME_DIR", "runtime"},
    };
    for (const auto &f : folders) {
        const QString path = root + QLatin1Char('/') + QLatin1String(f.folder);
        QDir().mkpath(path);
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        qputenv(f.variable, QFile::encodeName(path));
    }
    qputenv("LANG", "C.UTF-8");
}

QString xvfbDisplay()
{
    QFile file(QStringLiteral(VK_XVFB_DISPLAY_FILE));
    if (file.open(QIODevice::ReadOnly))
        return QString::fromUtf8(file.readAll()).trimmed();
    return QString::fromLocal8Bit(qgetenv("DISPLAY"));
}

#ifndef __SANITIZE_ADDRESS__
void writeError(const char *text)
{
    const size_t length = std::strlen(text);
    // Nothing to do about a short write from inside a crash.
    if (::write(STDERR_FILENO, text, length) < 0)
        return;
}

// A test that crashes names itself, its signal and its stack (each frame's
// module and offset, for addr2line on the same build) in the output ctest
// keeps, then ends by the same signal, so that ctest still counts it as
// crashed. Only calls that are safe in a signal handler; the sanitizer
// build has reports of its own.
void reportCrash(int signal)
{
    writeError("\n*** Test crashed by signal ");
    char number[4] = {char('0' + signal / 10 % 10), char('0' + signal % 10), 0, 0};
    writeError(signal >= 10 ? number : number + 1);
    if (const ::testing::TestInfo *test = ::testing::UnitTest::GetInstance()->current_test_info()) {
        writeError(" in ");
        writeError(test->test_suite_name());
        writeError(".");
        writeError(test->name());
    }
    writeError("\n");
    void *frames[128];
    backtrace_symbols_fd(frames, backtrace(frames, 128), STDERR_FILENO);
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

void reportCrashes()
{
    // The first call loads the unwinder, which a crash must not have to do.
    void *frame = nullptr;
    backtrace(&frame, 1);
    // A stack overflow leaves no stack to report on: the handler has its own.
    static char s_handlerStack[64 * 1024];
    stack_t stack{};
    stack.ss_sp = s_handlerStack;
    stack.ss_size = sizeof s_handlerStack;
    sigaltstack(&stack, nullptr);
    struct sigaction action{};
    action.sa_handler = reportCrash;
    action.sa_flags = SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (int signal : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT})
        sigaction(signal, &action, nullptr);
}
#endif

#ifdef __SANITIZE_ADDRESS__
// The GL driver is unloaded when the application closes its X display,
// before the leak check at exit: what the driver keeps through its own
// globals would then count as leaked, allocated by code that no longer has
// a module name to suppress. Each loaded DRI driver stays until the
// process ends.
void keepGLDriversLoaded()
{
    std::vector<std::string> drivers;
    dl_iterate_phdr(
        [](dl_phdr_info *info, size_t, void *found) {
            if (info->dlpi_name && std::strstr(info->dlpi_name, "_dri.so"))
                static_cast<std::vector<std::string> *>(found)->push_back(info->dlpi_name);
            return 0;
        },
        &drivers);
    for (const std::string &driver : drivers)
        dlopen(driver.c_str(), RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
}

// A fade or slide a test started (a line edit's clear button, a panel
// sliding out) frees itself when it ends or, its widget gone, on its next
// tick; a test program ends without the event loop that gives it one. Run
// the loop past the longest of them, as the application's own would, so
// that the leak check does not count them.
void finishAnimations()
{
    constexpr int kLongestAnimationMs = 400;
    QElapsedTimer elapsed;
    elapsed.start();
    while (elapsed.elapsed() < kLongestAnimationMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}
#endif

} // namespace

int main(int argc, char **argv)
{
    log4cplus::Initializer logInitializer;
    // Asked before InitGoogleTest, which removes the gtest flags from argv.
    const bool listingOnly = isListingOnly(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    if (listingOnly)
        return RUN_ALL_TESTS();
#ifndef __SANITIZE_ADDRESS__
    reportCrashes();
#endif

    QTemporaryDir runFolder;
    if (!runFolder.isValid()) {
        std::cerr << "Cannot create a temporary folder for the test run\n";
        return 1;
    }
    VkTest::g_runFolder = runFolder.path();
    isolateUserFolders(runFolder.path());

    const QString label = QStringLiteral(VK_TEST_LABEL);
    if (label == QLatin1String("gl")) {
        const QString display = xvfbDisplay();
        if (display.isEmpty()) {
            std::cerr << "GL tests need an X display: run them through ctest, which starts Xvfb\n";
            return 1;
        }
        qputenv("DISPLAY", display.toLocal8Bit());
        VkTest::g_glDisplay = display;
    }

    // Set here rather than in the test properties, where ctest would split
    // the environment list of discovered tests.
    if (label == QLatin1String("gl")) {
        qputenv("QT_QPA_PLATFORM", "xcb");
        qputenv("QT_XCB_GL_INTEGRATION", "xcb_glx");
        qputenv("LIBGL_ALWAYS_SOFTWARE", "1");
    } else {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    qputenv("LC_ALL", "C.UTF-8");

    std::unique_ptr<QCoreApplication> app;
#ifdef VK_TEST_KIND_LOGIC
    app = std::make_unique<QCoreApplication>(argc, argv);
#else
    app = std::make_unique<QApplication>(argc, argv);
#endif
    QCoreApplication::setOrganizationName(QStringLiteral("Tavrine"));
    QCoreApplication::setOrganizationDomain(QStringLiteral("tavrine.com"));
    QCoreApplication::setApplicationName(QStringLiteral("TavrineLumidorTests"));
    const int result = RUN_ALL_TESTS();
#ifdef __SANITIZE_ADDRESS__
    finishAnimations();
    keepGLDriversLoaded();
#endif
    return result;
}
