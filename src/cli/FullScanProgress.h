// SPDX-License-Identifier: GPL-3.0-or-later
// IIntelligentSearchCallback for the command line: the scan's worker thread
// records the block reached and the counters; the waiting main thread draws
// them in its pump. Ctrl-C stops the scan before its next block.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <functional>
#include <string>

#include "cli/Interrupt.h"
#include "cli/ProgressBar.h"
#include "platform/WorkerJob.h"
#include "search/full/IIntelligentSearchCallback.h"

namespace korvix::cli {

/// The once-said advice for a disk that fails to read: image it first.
[[nodiscard]] std::string FailingDiskAdvice(const std::string& device);
/// A disk rather than an image file: the only kind the advice is for.
[[nodiscard]] bool IsBlockDevice(const std::string& path);

class FullScanProgress final : public IIntelligentSearchCallback {
public:
    explicit FullScanProgress(bool quiet);

    void ReportProgress(uint64_t blockIndex) override;
    void BeginProgress(uint64_t first, uint64_t last) override;
    [[nodiscard]] bool IsCancelled() override { return Interrupted(); }
    void GetStatistics(ScanStatistics& out) override;
    void SetStatistics(const ScanStatistics& statistics) override;

    /// The pump for RunJobWithPump: redraws the bar with the counters.
    [[nodiscard]] MessagePump Pump();
    /// Clears the bar's line.
    void Finish() { m_bar.Finish(); }
    /// `device` is a real disk: when the scan's first minute meets sectors
    /// it cannot read, say once that the disk is failing and how to image
    /// it first (the scan goes on).
    void AdviseOnErrors(std::string device) { m_adviseDevice = std::move(device); }
    /// Says that advice when it is due; true when it was said just now.
    /// A scan drawn under another job's bar calls it from that job's pump,
    /// with `clearLine` clearing that bar's line first.
    bool AdviseIfDue(const std::function<void()>& clearLine = {});

private:
    static constexpr size_t kShown = 8;
    std::atomic<uint64_t> m_first{0}, m_last{0}, m_done{0};
    std::array<std::atomic<uint64_t>, kShown> m_counters{};
    std::atomic<uint64_t> m_unread{0};
    std::string m_adviseDevice;
    bool m_advised = false;
    std::chrono::steady_clock::time_point m_start = std::chrono::steady_clock::now();
    InterruptGuard m_interruptGuard;
    ProgressBar m_bar;
};

}  // namespace korvix::cli
