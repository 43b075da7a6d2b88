// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/ProgressBar.h"

#include <unistd.h>

#include <cstdio>

namespace korvix::cli {

// Drawing is on only when --quiet is off and standard error is a terminal. The start time is taken
// here, so elapsed time includes any work done before the first Update.
ProgressBar::ProgressBar(std::string caption, bool quiet)
    : m_caption(std::move(caption)),
      m_enabled(!quiet && ::isatty(STDERR_FILENO)),
      m_start(std::chrono::steady_clock::now()) {}

// Clearing on destruction means a bar erases its line when its scope ends, before any later
// output.
ProgressBar::~ProgressBar() { Finish(); }

void ProgressBar::SetCaption(std::string caption) { m_caption = std::move(caption); }

// Negative durations print as zero. Hours do not wrap: 3725 s gives "01:02:05" and 360000 s gives
// "100:00:00".
std::string ProgressBar::FormatDuration(std::chrono::seconds duration) {
    const long long total = duration.count() < 0 ? 0 : duration.count();
    char text[32];
    std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld", total / 3600, total / 60 % 60, total % 60);
    return text;
}

// Done and total are recorded even when drawing is off. A redraw is skipped if the last one was
// under 200 ms ago, unless done has reached total, so the final state is always drawn.
void ProgressBar::Update(uint64_t done, uint64_t total) {
    m_done = done;
    m_total = total;
    if (!m_enabled) return;
    const auto now = std::chrono::steady_clock::now();
    if (m_drawn && now - m_lastDraw < std::chrono::milliseconds(200) && done < total) return;
    m_lastDraw = now;
    Draw();
}

// With a zero total the fraction is 0 and remaining shows "--:--:--". Remaining time is
// extrapolated linearly: 60 s elapsed at 25% gives 60 * 0.75 / 0.25 = 180 s, shown as "00:03:00".
// resize pads or trims the bar to exactly kWidth characters.
void ProgressBar::Draw() {
    constexpr int kWidth = 30;
    const double fraction = m_total ? static_cast<double>(m_done) / static_cast<double>(m_total) : 0.0;
    const auto elapsed = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - m_start);
    std::string remaining = "--:--:--";
    if (fraction > 0.0 && fraction <= 1.0) {
        const double left = static_cast<double>(elapsed.count()) * (1.0 - fraction) / fraction;
        remaining = FormatDuration(std::chrono::seconds(static_cast<long long>(left)));
    }
    const int filled = static_cast<int>(fraction * kWidth);
    std::string bar(static_cast<size_t>(filled), '#');
    bar.resize(kWidth, '.');
    // The leading carriage return puts each draw over the previous one on the same line.
    std::fprintf(stderr, "\r%s [%s] %5.1f%%  elapsed %s  remaining %s", m_caption.c_str(), bar.c_str(),
                 fraction * 100.0, FormatDuration(elapsed).c_str(), remaining.c_str());
    std::fflush(stderr);
    m_drawn = true;
}

// Writes only if something was drawn, so a disabled bar never touches standard error. Resetting
// m_drawn makes a second call, such as the destructor's after an explicit Finish, do nothing.
void ProgressBar::Finish() {
    if (!m_drawn) return;
    // "\r" goes to the line start and ESC[K erases to the end of the line, leaving it blank for
    // the next output.
    std::fprintf(stderr, "\r\033[K");
    std::fflush(stderr);
    m_drawn = false;
}

}  // namespace korvix::cli
