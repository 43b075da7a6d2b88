// SPDX-License-Identifier: GPL-3.0-or-later
// IDIRBuildCallback for the command line: the builder's worker thread records
// its stage and position; the waiting main thread draws them in its pump.
// Ctrl-C asks the build to cancel.
#pragma once

#include <atomic>
#include <mutex>
#include <string>

#include "cli/FullScanProgress.h"
#include "cli/Interrupt.h"
#include "cli/ProgressBar.h"
#include "fs/tree/DirBuildCallback.h"
#include "platform/WorkerJob.h"

namespace korvix::cli {

class BuildProgress final : public IDIRBuildCallback {
public:
    explicit BuildProgress(bool quiet);
    ~BuildProgress() override;

    int BeginStage(const char16_t* text, int total) override;
    int StepBy(int amount) override;
    int SetPosition(int position) override;
    int EndStage() override;
    int CheckCancel() override;
    [[nodiscard]] std::u16string GetText(int stringId) override;

    /// The pump for RunJobWithPump: redraws the bar.
    [[nodiscard]] MessagePump Pump();
    /// The same, first giving the scan under this build its say about a
    /// failing disk (the bar's line is cleared for it).
    [[nodiscard]] MessagePump Pump(FullScanProgress& scan);
    [[nodiscard]] bool Cancelled() const;

private:
    std::mutex m_mutex;
    std::string m_caption;
    std::atomic<int> m_position{0};
    std::atomic<int> m_total{0};
    InterruptGuard m_interruptGuard;
    ProgressBar m_bar;
};

}  // namespace korvix::cli
