// SPDX-License-Identifier: GPL-3.0-or-later
// IFileRecoverCallback for the command line: the writer's thread counts, the
// waiting main thread draws the bar. Ctrl-C cancels.
#pragma once

#include <atomic>

#include "cli/Interrupt.h"
#include "cli/ProgressBar.h"
#include "platform/WorkerJob.h"
#include "recover/FileRecoverCallback.h"

namespace korvix::cli {

class RecoverProgress final : public IFileRecoverCallback {
public:
    explicit RecoverProgress(bool quiet);
    ~RecoverProgress() override;

    int SetTotals(int fileCount, uint64_t totalBytes) override;
    int FilesDone(int count) override;
    int BytesDone(uint64_t bytes) override;
    int SubtractBytes(uint32_t bytes) override;
    int BeginFile(const char16_t* name) override;
    int QueryCancel() override;
    int FileIncomplete(const char16_t* name) override;

    [[nodiscard]] MessagePump Pump();
    [[nodiscard]] uint64_t Bytes() const { return m_bytes; }
    [[nodiscard]] bool Cancelled() const;

private:
    std::atomic<uint64_t> m_bytes{0};
    std::atomic<uint64_t> m_totalBytes{0};
    std::atomic<int> m_files{0};
    std::atomic<int> m_incomplete{0};
    int m_incompleteShown = 0;  // main thread only
    InterruptGuard m_interruptGuard;
    ProgressBar m_bar;
};

}  // namespace korvix::cli
