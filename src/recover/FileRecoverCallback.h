// SPDX-License-Identifier: GPL-3.0-or-later
// Progress and cancellation of a recovery. Each operation answers
// kCallbackCancel once the user asked to cancel, else 0; the writer calls it
// on its worker thread.
#pragma once

#include <cstdint>

#include "fs/tree/DirBuildCallback.h"

namespace korvix {

class IFileRecoverCallback {
public:
    virtual ~IFileRecoverCallback() = default;
    /// Called by the front end before a run, not by the writer.
    virtual int SetTotals(int fileCount, uint64_t totalBytes) = 0;
    virtual int FilesDone(int count) = 0;
    virtual int BytesDone(uint64_t bytes) = 0;
    /// Takes bytes back from the written total (encrypted files' padding).
    virtual int SubtractBytes(uint32_t bytes) = 0;
    virtual int BeginFile(const char16_t* name) = 0;
    virtual int QueryCancel() = 0;
};

}  // namespace korvix
