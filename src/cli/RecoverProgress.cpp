// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/RecoverProgress.h"

#include <string>

#include "cli/Interrupt.h"


namespace korvix::cli {
// Counts recovery progress in atomics from the writer's thread so the waiting main thread can draw
// it. Each callback adds to its counter and then returns QueryCancel's answer, which is
// kCallbackCancel once Interrupted() holds. Pump hands the main thread a closure that redraws the
// bar with bytes against the total.
RecoverProgress::RecoverProgress(bool quiet) : m_bar("Recovering", quiet) {
}

RecoverProgress::~RecoverProgress() = default;

int RecoverProgress::SetTotals(int /*fileCount*/, uint64_t totalBytes) {
    m_totalBytes = totalBytes;
    return QueryCancel();
}

int RecoverProgress::FilesDone(int count) {
    m_files += count;
    return QueryCancel();
}

int RecoverProgress::BytesDone(uint64_t bytes) {
    m_bytes += bytes;
    return QueryCancel();
}

int RecoverProgress::SubtractBytes(uint32_t bytes) {
    // Clamped so that taking back more than was counted stops at 0 instead of wrapping: with 100
    // counted, subtracting 300 leaves 0.
    m_bytes -= std::min<uint64_t>(bytes, m_bytes);
    return QueryCancel();
}

int RecoverProgress::BeginFile(const char16_t*) { return QueryCancel(); }

int RecoverProgress::FileIncomplete(const char16_t*) {
    ++m_incomplete;
    return QueryCancel();
}

int RecoverProgress::QueryCancel() { return Interrupted() ? kCallbackCancel : 0; }

bool RecoverProgress::Cancelled() const { return Interrupted(); }

MessagePump RecoverProgress::Pump() {
    return [this] {
        // Read once so the comparison and the caption show the same count while the writer may
        // still be adding to it.
        const int incomplete = m_incomplete;
        if (incomplete != m_incompleteShown) {
            m_incompleteShown = incomplete;
            m_bar.SetCaption("Recovering (" + std::to_string(incomplete) + " incomplete)");
        }
        m_bar.Update(m_bytes, m_totalBytes);
    };
}

}  // namespace korvix::cli
