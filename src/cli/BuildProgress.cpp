// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/BuildProgress.h"

#include "cli/Interrupt.h"


#include "fs/tree/BuilderTexts.h"
#include "platform/Utf.h"

namespace korvix::cli {
BuildProgress::BuildProgress(bool quiet) : m_bar("", quiet) {
}

BuildProgress::~BuildProgress() = default;

// The caption is set under the mutex because Pump reads it on the main thread; position and total
// are atomics and need no lock.
int BuildProgress::BeginStage(const char16_t* text, int total) {
    {
        std::lock_guard lock(m_mutex);
        m_caption = text ? Utf16ToUtf8(text) : std::string();
    }
    m_total = total;
    m_position = 0;
    return CheckCancel();
}

int BuildProgress::StepBy(int amount) {
    m_position += amount;
    return CheckCancel();
}

int BuildProgress::SetPosition(int position) {
    m_position = position;
    return CheckCancel();
}

// Moves the bar to the stage's total.
int BuildProgress::EndStage() {
    m_position = m_total.load();
    return CheckCancel();
}

// Every setter ends here, so after Ctrl-C whichever call the builder makes next returns
// kCallbackCancel.
int BuildProgress::CheckCancel() { return Interrupted() ? kCallbackCancel : 0; }

bool BuildProgress::Cancelled() const { return Interrupted(); }

std::u16string BuildProgress::GetText(int stringId) { return DefaultBuilderText(stringId); }

MessagePump BuildProgress::Pump() {
    return [this] {
        {
            std::lock_guard lock(m_mutex);
            m_bar.SetCaption(m_caption);
        }
        // Each atomic is read once, so the clamp and Update use the same value; a negative
        // position or total is drawn as 0.
        const int total = m_total;
        const int position = m_position;
        m_bar.Update(position < 0 ? 0 : static_cast<uint64_t>(position), total < 0 ? 0 : static_cast<uint64_t>(total));
    };
}

MessagePump BuildProgress::Pump(FullScanProgress& scan) {
    // The plain pump is copied into the lambda. The scan's notice about a failing disk comes
    // first, with m_bar.Finish as its way to clear the bar's line, then the bar is redrawn.
    return [this, &scan, redraw = Pump()] {
        scan.AdviseIfDue([this] { m_bar.Finish(); });
        redraw();
    };
}

}  // namespace korvix::cli
