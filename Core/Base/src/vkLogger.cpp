/*
 * Hands the default hierarchy to one of two log4cplus configurators. Once the properties file
 * exists as a regular file its contents decide alone, with no fallback to the console.
 */
#include "vkLogger.h"

#include "vkOSUtils.h"

#include <log4cplus/configurator.h>
#include <log4cplus/logger.h>
#include <log4cplus/loglevel.h>

namespace {
const char kConfigurationFileName[] = "logger.properties";
}

void init_vostrek_logger(const std::string &folder)
{
    log4cplus::Hierarchy &hierarchy = log4cplus::Logger::getDefaultHierarchy();
    if (!folder.empty()) {
        const std::string path = Vostrek::Base::JoinPath(folder, kConfigurationFileName);
        if (Vostrek::Base::IsFile(path)) {
            log4cplus::PropertyConfigurator::doConfigure(LOG4CPLUS_STRING_TO_TSTRING(path), hierarchy, 0);
            return;
        }
    }
    log4cplus::BasicConfigurator::doConfigure(hierarchy);
    // Set after doConfigure, which gives the root its own level.
    log4cplus::Logger::getRoot().setLogLevel(log4cplus::INFO_LOG_LEVEL);
}
