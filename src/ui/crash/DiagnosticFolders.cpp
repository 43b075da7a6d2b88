// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/crash/DiagnosticFolders.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "ui/crash/RoleNames.h"

namespace korvix::ui {

// Builds a per-user semaphore name with the leading slash that sem_open expects: guid "abc" and
// uid 1000 give "/abc-1000".
std::string EventName(const char* guid) { return "/" + std::string(guid) + "-" + std::to_string(::getuid()); }

std::string ProgramPath() {
    char buffer[4096];
    // readlink does not add a terminator, so the returned length bounds the string. An error or an
    // empty result gives "".
    const ssize_t length = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (length <= 0) return {};
    return std::string(buffer, static_cast<size_t>(length));
}

std::string ProgramFolder() {
    const std::string path = ProgramPath();
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return {};
    // "/usr/bin/korvix" gives "/usr/bin", while a program at the root such as "/korvix" gives "/"
    // rather than "".
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

std::string StateFolder() {
    const char* state = std::getenv("XDG_STATE_HOME");
    // The base directory specification ignores relative paths.
    if (state && state[0] == '/') return std::string(state) + "/korvix";
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/') return std::string(home) + "/.local/state/korvix";
    return {};
}

bool FolderTakesDiagnostics(const std::string& folder) {
    // An empty path, or a folder this user cannot write to, is refused before the install-folder
    // comparison.
    if (folder.empty() || ::access(folder.c_str(), W_OK) != 0) return false;
#ifdef KORVIX_INSTALL_BINDIR
    if (folder == KORVIX_INSTALL_BINDIR) return false;
#endif
    return true;
}

bool MakeFolders(const std::string& folder) {
    if (folder.empty() || folder[0] != '/') return false;
    // Creates each prefix in turn: for "/a/b" it tries "/a", then the whole path once find returns
    // npos. EEXIST is tolerated, so the final stat checks that the result is a directory and not a
    // file of that name.
    for (size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1)) {
        const std::string part = folder.substr(0, slash);
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
        if (slash == std::string::npos) break;
    }
    struct stat st {};
    return ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string DiagnosticsOutputFolder() {
    const std::string program = ProgramFolder();
    if (FolderTakesDiagnostics(program)) return program;
    const std::string state = StateFolder();
    // Only the output folder is created. The search list includes the state folder by name even
    // when it does not exist yet.
    return MakeFolders(state) ? state : std::string();
}

std::vector<std::string> DiagnosticsSearchFolders() {
    std::vector<std::string> folders;
    if (const std::string program = ProgramFolder(); FolderTakesDiagnostics(program)) folders.push_back(program);
    if (const std::string state = StateFolder(); !state.empty()) folders.push_back(state);
    return folders;
}

}  // namespace korvix::ui
