// SPDX-License-Identifier: GPL-3.0-or-later
// Reads a found file the way its recovery would and runs the content check
// its type has (recover/ContentCheck.h) over the bytes that come back. Reads
// that fail count toward the file's unreadable bytes.
#pragma once

#include <cstdint>
#include <string>

#include "fs/tree/FileNode.h"
#include "recover/ContentCheck.h"
#include "storage/IStorageDev.h"

namespace korvix::core {

struct ContentCheckResult {
    ContentVerdict verdict = ContentVerdict::NotChecked;
    uint64_t unreadableBytes = 0;  ///< zeros the read put where the device failed
};

/// Files larger than this are not checked (their whole bytes are held in memory).
inline constexpr uint64_t kMaxContentCheckBytes = 256ull << 20;

class CContentChecker {
public:
    /// `device` is what the tree's runs address (non-owning). The bytes go
    /// through a scratch file in a private folder under the system's
    /// temporary folder, removed when this object ends.
    explicit CContentChecker(IStorageDev* device);
    ~CContentChecker();
    CContentChecker(const CContentChecker&) = delete;
    CContentChecker& operator=(const CContentChecker&) = delete;

    /// NotChecked for folders, types without a checker, files larger than
    /// kMaxContentCheckBytes, and when the scratch file cannot be made.
    [[nodiscard]] ContentCheckResult Check(const CFileNode& file);

private:
    IStorageDev* m_device;  // non-owning
    std::string m_folder;   // empty: none could be made
};

}  // namespace korvix::core
