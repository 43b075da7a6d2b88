// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/FullScanProgress.h"

#include <string>

namespace korvix::cli {

FullScanProgress::FullScanProgress(bool quiet) : m_bar("Full scan", quiet) {}

void FullScanProgress::ReportProgress(uint64_t blockIndex) { m_done = blockIndex + 1; }

void FullScanProgress::BeginProgress(uint64_t first, uint64_t last) {
    m_first = first;
    m_last = last;
    m_done = first;
}

void FullScanProgress::GetStatistics(ScanStatistics& out) {
    out = ScanStatistics{};
    for (size_t i = 0; i < kShown; ++i) out[i] = m_counters[i];
}

void FullScanProgress::SetStatistics(const ScanStatistics& statistics) {
    for (size_t i = 0; i < kShown; ++i) m_counters[i] = statistics[i];
}

MessagePump FullScanProgress::Pump() {
    return [this] {
        m_bar.SetCaption("FAT boot " + std::to_string(m_counters[kStatFatBootRecords].load()) + ", folders " +
                         std::to_string(m_counters[kStatFatFolders].load()) + "; NTFS boot " +
                         std::to_string(m_counters[kStatNtfsBootRecords].load()) + ", records " +
                         std::to_string(m_counters[kStatNtfsFileRecords].load()) + "; files " +
                         std::to_string(m_counters[kStatTotalFilesFound].load()));
        const uint64_t first = m_first, last = m_last, done = m_done;
        m_bar.Update(done > first ? done - first : 0, last > first ? last - first : 0);
    };
}

}  // namespace korvix::cli
