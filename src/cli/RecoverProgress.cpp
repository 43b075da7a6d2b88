// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/RecoverProgress.h"

#include "cli/Interrupt.h"


namespace korvix::cli {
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
    m_bytes -= std::min<uint64_t>(bytes, m_bytes);
    return QueryCancel();
}

int RecoverProgress::BeginFile(const char16_t*) { return QueryCancel(); }

int RecoverProgress::QueryCancel() { return Interrupted() ? -1 : 0; }

bool RecoverProgress::Cancelled() const { return Interrupted(); }

MessagePump RecoverProgress::Pump() {
    return [this] { m_bar.Update(m_bytes, m_totalBytes); };
}

}  // namespace korvix::cli
