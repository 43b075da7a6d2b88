// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/LogSetup.h"

#include <cstdlib>
#include <filesystem>
#include <string>

#include "diag/Log.h"

namespace korvix::cli {

namespace {

std::string& LogPath() {
    static std::string path;
    return path;
}

}  // namespace

const std::string& CommandLineLogPath() { return LogPath(); }

void SetupCommandLineLog() {
    std::string& path = LogPath();
    if (const char* env = std::getenv("KORVIX_LOG"); env && *env) {
        path = env;
    } else {
        std::filesystem::path dir;
        if (const char* state = std::getenv("XDG_STATE_HOME"); state && *state)
            dir = state;
        else if (const char* home = std::getenv("HOME"); home && *home)
            dir = std::filesystem::path(home) / ".local" / "state";
        // Without either there is no log: a shared folder such as /tmp would
        // let another user plant or read it.
        if (!dir.empty()) {
            dir /= "korvix";
            // Only the user may read what the log says about their disks.
            std::error_code ec;
            if (std::filesystem::create_directories(dir, ec))
                std::filesystem::permissions(dir, std::filesystem::perms::owner_all, ec);
            path = (dir / "korvix.log").string();
        }
    }
    SetupLogA(path.c_str(), 2, LogSinkKind::File);
}

}  // namespace korvix::cli
