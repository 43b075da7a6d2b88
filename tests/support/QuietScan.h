// SPDX-License-Identifier: GPL-3.0-or-later
// A full-scan callback that draws nothing and cancels when told to.
#pragma once

#include "search/full/IIntelligentSearchCallback.h"

namespace korvix {

class QuietScan final : public IIntelligentSearchCallback {
public:
    explicit QuietScan(bool cancel = false) : m_cancel(cancel) {}
    void ReportProgress(uint64_t) override {}
    void BeginProgress(uint64_t, uint64_t) override {}
    [[nodiscard]] bool IsCancelled() override { return m_cancel; }
    void GetStatistics(ScanStatistics& out) override { out = ScanStatistics{}; }
    void SetStatistics(const ScanStatistics&) override {}

private:
    bool m_cancel;
};

}  // namespace korvix
