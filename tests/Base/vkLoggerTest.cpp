/*
 * Checks how the logger is set up from a logger.properties file in a given folder, and that it
 * falls back to the console at INFO when no such file can be read. Each test prepares a temporary
 * folder, calls init_vostrek_logger and then logs on the root logger while stdout is captured, so
 * that the console text and the log file show where the messages went. The log4cplus hierarchy is
 * shared by the whole process, which is why it is reset around each test and between cases.
 */
#include <vkLogger.h>
#include <vkOSUtils.h>

#include <gtest/gtest.h>
#include <log4cplus/hierarchy.h>
#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

#include <QTemporaryDir>

#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

namespace {

std::string readAll(const std::string &path)
{
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Catches what the console appender writes while it is alive.
class CapturedStdout
{
public:
    CapturedStdout()
        : m_previous(std::cout.rdbuf(m_buffer.rdbuf()))
    {
    }
    // Must run before m_buffer goes away, or std::cout would keep writing to a destroyed buffer.
    ~CapturedStdout() { std::cout.rdbuf(m_previous); }

    std::string text()
    {
        std::cout.flush();
        return m_buffer.str();
    }

private:
    // Declared before m_previous because the constructor needs this buffer alive when it swaps the
    // two.
    std::ostringstream m_buffer;
    std::streambuf *m_previous;
};

// Each test starts and ends with an unconfigured hierarchy, so no
// configuration leaks into the other tests of the run.
class LoggerInit : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure here makes the test body be skipped, so nothing is written to an invalid
        // folder.
        ASSERT_TRUE(m_temp.isValid());
        folder = m_temp.path().toStdString();
        log4cplus::Logger::getDefaultHierarchy().resetConfiguration();
    }
    void TearDown() override { log4cplus::Logger::getDefaultHierarchy().resetConfiguration(); }

    void writeProperties(const std::string &inFolder, const std::string &logFile)
    {
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before the logger reads it.
        std::ofstream(inFolder + "/logger.properties")
            << "log4cplus.rootLogger=DEBUG, FILE\n"
               "log4cplus.appender.FILE=log4cplus::FileAppender\n"
               "log4cplus.appender.FILE.File="
            << logFile
            << "\n"
               "log4cplus.appender.FILE.layout=log4cplus::PatternLayout\n"
               "log4cplus.appender.FILE.layout.ConversionPattern=%p %c %m%n\n"
               "log4cplus.logger.Model.Project=WARN\n";
    }

    // Logs at DEBUG and INFO on the root and writes what reached stdout.
    std::string logOnRootCapturingStdout()
    {
        // Must exist before the messages are logged and is asked for its text before it is
        // destroyed.
        CapturedStdout captured;
        log4cplus::Logger root = log4cplus::Logger::getRoot();
        LOG4CPLUS_DEBUG(root, "debug-message");
        LOG4CPLUS_INFO(root, "info-message");
        return captured.text();
    }

    std::string folder;

private:
    // Outlives TearDown, so the appenders are closed before the folder and its log files are
    // deleted.
    QTemporaryDir m_temp;
};

} // namespace

TEST_F(LoggerInit, ReadsPropertiesFromGivenFolder)
{
    for (const std::string &given : {folder, folder + "/"}) {
        SCOPED_TRACE(given);
        log4cplus::Logger::getDefaultHierarchy().resetConfiguration();
        const std::string logFile = folder + "/out.log";
        // Otherwise the messages of the first pass would satisfy the search in the second.
        Vostrek::Base::RemoveFile(logFile);
        writeProperties(folder, logFile);

        init_vostrek_logger(given);

        EXPECT_EQ(log4cplus::Logger::getRoot().getLogLevel(), log4cplus::DEBUG_LOG_LEVEL);
        // This level comes from the file's own line for Model.Project, so it shows that the file
        // was read.
        EXPECT_EQ(log4cplus::Logger::getInstance("Model.Project").getLogLevel(), log4cplus::WARN_LOG_LEVEL);
        const std::string console = logOnRootCapturingStdout();
        // The file names only a FILE appender, so no console appender may be added beside it.
        EXPECT_EQ(console, "");
        const std::string logged = readAll(logFile);
        EXPECT_NE(logged.find("DEBUG root debug-message"), std::string::npos) << logged;
        EXPECT_NE(logged.find("INFO root info-message"), std::string::npos) << logged;
    }
}

TEST_F(LoggerInit, FallsBackToConsoleAtInfo)
{
    const struct {
        const char *name;
        std::string folder;
    } cases[] = {
        {"no file", folder},
        {"missing folder", folder + "/missing"},
        {"directory of that name", folder + "/withDirectory"},
    };
    // Makes a directory called logger.properties, which exists but cannot be read as a file.
    ASSERT_TRUE(Vostrek::Base::MakeDirectories(folder + "/withDirectory/logger.properties", 0775));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        log4cplus::Logger::getDefaultHierarchy().resetConfiguration();
        init_vostrek_logger(c.folder);
        EXPECT_EQ(log4cplus::Logger::getRoot().getLogLevel(), log4cplus::INFO_LOG_LEVEL);
        const std::string console = logOnRootCapturingStdout();
        EXPECT_NE(console.find("info-message"), std::string::npos) << console;
        EXPECT_EQ(console.find("debug-message"), std::string::npos) << console;
    }

    // Configuring again replaces the console appender instead of adding one.
    init_vostrek_logger(folder);
    EXPECT_EQ(log4cplus::Logger::getRoot().getAllAppenders().size(), 1u);
}

TEST_F(LoggerInit, EmptyFolderNeverReadsWorkingDirectory)
{
    const std::string logFile = folder + "/cwd.log";
    // A valid file waits in the working directory. If "" were taken as the current folder, the
    // root would be at DEBUG and cwd.log would have been created.
    writeProperties(folder, logFile);
    const std::string previous = Vostrek::Base::GetCurrentDirectory();
    ASSERT_TRUE(Vostrek::Base::ChangeDirectory(folder));
    init_vostrek_logger("");
    // Goes back before the checks, so a failing one does not leave later tests in a folder that is
    // deleted.
    ASSERT_TRUE(Vostrek::Base::ChangeDirectory(previous));

    EXPECT_EQ(log4cplus::Logger::getRoot().getLogLevel(), log4cplus::INFO_LOG_LEVEL);
    const std::string console = logOnRootCapturingStdout();
    EXPECT_NE(console.find("info-message"), std::string::npos) << console;
    EXPECT_FALSE(Vostrek::Base::Exists(logFile));
}
