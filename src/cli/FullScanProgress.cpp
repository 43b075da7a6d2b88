// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/FullScanProgress.h"

#include <sys/stat.h>

#include <iostream>
#include <string>

#include "cli/Output.h"

namespace korvix::cli {

FullScanProgress::FullScanProgress(bool quiet) : m_bar("Full scan", quiet) {}

// m_done is one past the block just reported: after block 9 of a range that starts at 0, m_done is
// 10. It is written by the worker and read by the pump.
void FullScanProgress::ReportProgress(uint64_t blockIndex) { m_done = blockIndex + 1; }

// m_done is reset to first so the bar starts at zero, even when a continued scan begins partway
// through.
void FullScanProgress::BeginProgress(uint64_t first, uint64_t last) {
    m_first = first;
    m_last = last;
    m_done = first;
}

// The output is cleared first, so every entry past the first kShown reads as zero.
void FullScanProgress::GetStatistics(ScanStatistics& out) {
    out = ScanStatistics{};
    for (size_t i = 0; i < kShown; ++i) out[i] = m_counters[i];
}

// The unreadable count sits at its own index, not among the first kShown, so it is copied on its
// own.
void FullScanProgress::SetStatistics(const ScanStatistics& statistics) {
    for (size_t i = 0; i < kShown; ++i) m_counters[i] = statistics[i];
    m_unread = statistics[kStatUnreadSectors];
}

std::string FailingDiskAdvice(const std::string& device) {
    // With no '/', find_last_of gives npos, and npos + 1 wraps to 0, so the whole string is kept.
    // A path ending in '/' leaves the name empty, and "disk" is used instead.
    std::string name = device.substr(device.find_last_of('/') + 1);
    if (name.empty()) name = "disk";
    return "korvix: " + device +
           " has sectors that cannot be read: the disk is failing. Every further read may cost more of it. "
           "Imaging it first with a rescue tool protects what is left, for example:\n"
           "    ddrescue -d -n " + device + " " + name + ".img " + name + ".map\n"
           "then scan the image (its map beside it is found): korvix full-scan " + name + ".img\n"
           "korvix: the scan goes on, leaving the unreadable areas for last.\n";
}

bool IsBlockDevice(const std::string& path) {
    struct stat st{};
    return ::stat(path.c_str(), &st) == 0 && S_ISBLK(st.st_mode);
}

// Said at most once, only when a device was armed, and only when unreadable sectors appear within
// a minute of this object's construction.
bool FullScanProgress::AdviseIfDue(const std::function<void()>& clearLine) {
    // The first minute: a disk that fails that early is worth imaging.
    if (m_advised || m_adviseDevice.empty() || m_unread.load() == 0 ||
        std::chrono::steady_clock::now() - m_start >= std::chrono::minutes(1))
        return false;
    m_advised = true;
    // The bar is finished before writing, so the advice does not share a line with a half-drawn
    // bar.
    m_bar.Finish();
    if (clearLine) clearLine();
    std::cerr << FailingDiskAdvice(ForTerminal(m_adviseDevice));
    return true;
}

MessagePump FullScanProgress::Pump() {
    // The pump captures this, so it must not be called after the progress object ends.
    return [this] {
        AdviseIfDue();
        const uint64_t unread = m_unread.load();
        m_bar.SetCaption((unread != 0 ? "unreadable " + std::to_string(unread) + " sectors; " : std::string()) + "FAT boot " + std::to_string(m_counters[kStatFatBootRecords].load()) + ", folders " +
                         std::to_string(m_counters[kStatFatFolders].load()) + "; NTFS boot " +
                         std::to_string(m_counters[kStatNtfsBootRecords].load()) + ", records " +
                         std::to_string(m_counters[kStatNtfsFileRecords].load()) + "; files " +
                         std::to_string(m_counters[kStatTotalFilesFound].load()));
        // Each atomic is read once, so the bar works from one snapshot. Example: first 100, last
        // 1100 and done 600 show 500 of 1000. Before BeginProgress, all are 0 and the bar shows 0
        // of 0.
        const uint64_t first = m_first, last = m_last, done = m_done;
        m_bar.Update(done > first ? done - first : 0, last > first ? last - first : 0);
    };
}

}  // namespace korvix::cli
