#pragma once

#include <string>

// Configures log4cplus's default hierarchy from "logger.properties" in the
// given folder, else sends everything from INFO up to the console. Only
// that folder is looked at: an empty folder means no file, never the
// current directory. May be called again to reconfigure.
void init_vostrek_logger(const std::string &folder);
