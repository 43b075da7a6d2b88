// SPDX-License-Identifier: GPL-3.0-or-later
// The temporary copies that previews and thumbnails are shown from. They
// live in a folder of this process's own under the system's temporary
// folder, which only the user may enter; each is a new file made there
// (never an existing name, never through a link) that only the user may
// read. What is left at the end of the program is deleted then; what a
// crash leaves, the next start deletes.
#pragma once

#include <mutex>
#include <set>
#include <string>

namespace korvix::ui {

class CTempPathNameSignle {
public:
    /// The one of this process (made on first use, cleaned at exit).
    static CTempPathNameSignle& Instance();

    CTempPathNameSignle(const CTempPathNameSignle&) = delete;
    CTempPathNameSignle& operator=(const CTempPathNameSignle&) = delete;

    /// Makes a new empty file (mode 0600) and returns its path; "" when no
    /// file could be made (the failure is logged). Any thread.
    [[nodiscard]] std::string GetTempPathName();
    /// Deletes `path`, a name handed out here; others are left alone.
    void Delete(const std::string& path);
    /// Deletes every file still handed out and the folder.
    void DeleteAll();
    /// The private folder; "" until the first name was made.
    [[nodiscard]] std::string Folder() const;

    /// Deletes the folders of this user's earlier runs whose process is
    /// gone (a crash or a kill left them), in `tempRoot` ("" for the
    /// system's temporary folder).
    static void RemoveStale(const std::string& tempRoot = {});
    /// The system's temporary folder, without a trailing '/'.
    [[nodiscard]] static std::string TempRoot();

private:
    CTempPathNameSignle() = default;
    ~CTempPathNameSignle();
    bool MakeFolder();  // under m_mutex

    mutable std::mutex m_mutex;
    std::string m_folder;         // under m_mutex
    std::set<std::string> m_out;  // under m_mutex: names handed out, not yet deleted
    unsigned m_next = 0;          // under m_mutex
};

}  // namespace korvix::ui
