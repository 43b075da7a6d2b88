// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/LogSetup.h"

#include <cstdlib>
#include <filesystem>
#include <string>

#include "diag/Log.h"

namespace korvix::cli {

void SetupCommandLineLog() {
    std::string path;
    if (const char* env = std::getenv("KORVIX_LOG"); env && *env) {
        path = env;
    } else {
        std::filesystem::path dir;
        if (const char* state = std::getenv("XDG_STATE_HOME"); state && *state)
            dir = state;
        else if (const char* home = std::getenv("HOME"); home && *home)
            dir = std::filesystem::path(home) / ".local" / "state";
        else
            dir = "/tmp";
        dir /= "korvix";
        std::error_code ec;
        std::filesystem::create_directories(dir, ec);
        path = (dir / "korvix.log").string();
    }
    SetupLogA(path.c_str(), 2, LogSinkKind::File);
}

}  // namespace korvix::cli
