// SPDX-License-Identifier: GPL-3.0-or-later
// A one-line progress display on standard error with elapsed and remaining
// time, drawn only when standard error is a terminal and --quiet is not set.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace korvix::cli {

class ProgressBar {
public:
    ProgressBar(std::string caption, bool quiet);
    ~ProgressBar();
    ProgressBar(const ProgressBar&) = delete;
    ProgressBar& operator=(const ProgressBar&) = delete;

    /// Records progress; redraws at most every 200 ms.
    void Update(uint64_t done, uint64_t total);
    void SetCaption(std::string caption);
    /// Clears the line.
    void Finish();

    /// "01:02:03".
    [[nodiscard]] static std::string FormatDuration(std::chrono::seconds duration);

private:
    void Draw();

    std::string m_caption;
    bool m_enabled;
    bool m_drawn = false;
    uint64_t m_done = 0;
    uint64_t m_total = 0;
    std::chrono::steady_clock::time_point m_start;
    std::chrono::steady_clock::time_point m_lastDraw;
};

}  // namespace korvix::cli
