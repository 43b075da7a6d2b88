// SPDX-License-Identifier: GPL-3.0-or-later
// The recovery writer's callback for a background read that shows nothing:
// every call answers "cancel" once the owner raises its stop flag.
#pragma once

#include <atomic>
#include <cstdint>

#include "fs/tree/DirBuildCallback.h"
#include "recover/FileRecoverCallback.h"

namespace korvix::ui {

class StopFlagCallback final : public IFileRecoverCallback {
public:
    explicit StopFlagCallback(const std::atomic<bool>& stop) : m_stop(stop) {}
    int SetTotals(int, uint64_t) override { return Answer(); }
    int FilesDone(int) override { return Answer(); }
    int BytesDone(uint64_t) override { return Answer(); }
    int SubtractBytes(uint32_t) override { return Answer(); }
    int BeginFile(const char16_t*) override { return Answer(); }
    int QueryCancel() override { return Answer(); }

private:
    [[nodiscard]] int Answer() const { return m_stop.load() ? kCallbackCancel : 0; }
    const std::atomic<bool>& m_stop;
};

}  // namespace korvix::ui
