// SPDX-License-Identifier: GPL-3.0-or-later
// The tree builders' progress callback for tests: shows nothing and answers
// kCallbackCancel from a chosen call on, so that a test can cancel at any
// point of a build (or never).
#pragma once

#include <atomic>
#include <climits>
#include <string>

#include "fs/tree/DirBuildCallback.h"

namespace korvix::test {

class StubProgress final : public IDIRBuildCallback {
public:
    /// Answers 0 to the first `callsBeforeCancel` calls, kCallbackCancel to
    /// every later one: 0 cancels at once; the default never does.
    explicit StubProgress(int callsBeforeCancel = INT_MAX) : m_left(callsBeforeCancel) {}

    int BeginStage(const char16_t*, int) override { return Answer(); }
    int StepBy(int) override { return Answer(); }
    int SetPosition(int) override { return Answer(); }
    int EndStage() override { return Answer(); }
    int CheckCancel() override { return Answer(); }
    std::u16string GetText(int) override { return {}; }

    /// Calls so far.
    [[nodiscard]] int Calls() const { return m_calls; }

private:
    // Builders may call from a worker thread.
    int Answer() { return ++m_calls > m_left ? kCallbackCancel : 0; }
    std::atomic<int> m_calls{0};
    const int m_left;
};

}  // namespace korvix::test
