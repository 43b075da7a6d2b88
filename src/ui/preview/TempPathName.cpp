// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/preview/TempPathName.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "diag/Log.h"

namespace korvix::ui {
namespace {

// Hands out preview files inside one private folder per process, named with the user and process
// ids. It deletes them singly, all together, or at exit through the singleton's destructor. A
// mutex guards the folder, the counter and the set of paths handed out, and Delete unlinks only
// paths from that set. kMaxTries matches the 65536 names the counter's low 16 bits allow.
constexpr unsigned kMaxTries = 0x10000;

// "korvix-preview-<uid>-<pid>-": the pid tells a later run whether the
// folder's owner still runs.
std::string FolderPrefix(pid_t pid) {
    return "korvix-preview-" + std::to_string(::getuid()) + "-" + std::to_string(pid) + "-";
}

// Deletes the files of a folder of ours and the folder; a folder that is a
// link, someone else's or open to others is left alone.
void RemoveFolder(const std::string& folder) {
    // O_NOFOLLOW and O_DIRECTORY refuse links and non-folders. The checks run on the opened
    // descriptor, so the folder checked is the folder emptied.
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || st.st_uid != ::getuid() || (st.st_mode & 077) != 0) {
        ::close(fd);
        return;
    }
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return;
    }
    // Names are collected first and unlinked afterwards, so the listing is not read while it
    // changes.
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) names.emplace_back(entry->d_name);
    }
    for (const std::string& name : names) (void)::unlinkat(::dirfd(dir), name.c_str(), 0);
    ::closedir(dir);
    (void)::rmdir(folder.c_str());
}

}  // namespace

CTempPathNameSignle& CTempPathNameSignle::Instance() {
    // Destroyed at exit (return from main, exit()), which deletes the files.
    static CTempPathNameSignle instance;
    return instance;
}

CTempPathNameSignle::~CTempPathNameSignle() { DeleteAll(); }

// TMPDIR is used only when it is absolute. Trailing slashes are dropped but a lone "/" is kept.
std::string CTempPathNameSignle::TempRoot() {
    const char* env = std::getenv("TMPDIR");
    std::string root = env && *env == '/' ? env : "/tmp";
    while (root.size() > 1 && root.back() == '/') root.pop_back();
    return root;
}

// Made once, on the first request. A failure leaves m_folder empty, so the next request tries
// again.
bool CTempPathNameSignle::MakeFolder() {
    if (!m_folder.empty()) return true;
    std::string pattern = TempRoot() + "/" + FolderPrefix(::getpid()) + "XXXXXX";
    // mkdtemp makes the folder 0700, under a name nobody had.
    if (!::mkdtemp(pattern.data())) {
        LogErrorA("Cannot make the preview folder %s: %s", pattern.c_str(), std::strerror(errno));
        return false;
    }
    m_folder = pattern;
    return true;
}

std::string CTempPathNameSignle::GetTempPathName() {
    std::lock_guard lock(m_mutex);
    if (!MakeFolder()) return {};
    // O_EXCL makes an existing name fail with EEXIST, and the counter moves on; any other error
    // stops at once. The new file is closed empty and recorded in m_out.
    for (unsigned tries = 0; tries < kMaxTries; ++tries) {
        char name[32];
        std::snprintf(name, sizeof name, "/`!@%04X.tmp", m_next++ & 0xFFFF);
        const std::string path = m_folder + name;
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) {
            ::close(fd);
            m_out.insert(path);
            return path;
        }
        if (errno != EEXIST) {
            LogErrorA("Cannot make the preview file %s: %s", path.c_str(), std::strerror(errno));
            return {};
        }
    }
    LogErrorA("No free preview file name in %s", m_folder.c_str());
    return {};
}

void CTempPathNameSignle::Delete(const std::string& path) {
    std::lock_guard lock(m_mutex);
    // Paths never handed out, or already deleted, are ignored, so a second Delete does nothing.
    if (m_out.erase(path) == 0) return;
    (void)::unlink(path.c_str());
}

void CTempPathNameSignle::DeleteAll() {
    std::lock_guard lock(m_mutex);
    for (const std::string& path : m_out) (void)::unlink(path.c_str());
    m_out.clear();
    if (!m_folder.empty()) RemoveFolder(m_folder);
    m_folder.clear();
}

std::string CTempPathNameSignle::Folder() const {
    std::lock_guard lock(m_mutex);
    return m_folder;
}

// Only this user's folders are read, and the pid is taken from the text after the prefix. Signal 0
// only tests the pid: a folder counts as stale only on ESRCH, so a permission error keeps it.
void CTempPathNameSignle::RemoveStale(const std::string& tempRoot) {
    const std::string root = tempRoot.empty() ? TempRoot() : tempRoot;
    DIR* dir = ::opendir(root.c_str());
    if (!dir) return;
    const std::string mine = "korvix-preview-" + std::to_string(::getuid()) + "-";
    std::vector<std::string> stale;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name.compare(0, mine.size(), mine) != 0) continue;
        const long pid = std::strtol(name.c_str() + mine.size(), nullptr, 10);
        if (pid <= 0 || pid == ::getpid()) continue;
        // A pid in use may be another program's by now: then the folder
        // waits for a later start.
        if (::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;
        stale.push_back(root + "/" + name);
    }
    ::closedir(dir);
    for (const std::string& folder : stale) RemoveFolder(folder);
}

}  // namespace korvix::ui
