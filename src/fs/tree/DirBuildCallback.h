// SPDX-License-Identifier: GPL-3.0-or-later
// Progress and cancellation of one file-system tree build. Called on the
// builder's worker thread; every operation answers what CheckCancel answers
// after doing its work: -1 once the user asked to cancel, else 0.
#pragma once

#include <string>

namespace korvix {

/// What a progress callback answers once the user asked to cancel (the tree
/// builds', the recovery's and the searches' callbacks alike); 0 goes on.
inline constexpr int kCallbackCancel = -1;

class IDIRBuildCallback {
public:
    virtual ~IDIRBuildCallback() = default;
    /// Starts a stage: caption, range 0..total, position 0, elapsed time reset.
    virtual int BeginStage(const char16_t* text, int total) = 0;
    virtual int StepBy(int amount) = 0;
    virtual int SetPosition(int position) = 0;
    /// Sets the position to the end of the range.
    virtual int EndStage() = 0;
    virtual int CheckCancel() = 0;
    /// A string-table text in the current language (stage captions).
    [[nodiscard]] virtual std::u16string GetText(int stringId) = 0;
};

}  // namespace korvix
