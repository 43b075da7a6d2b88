// SPDX-License-Identifier: GPL-3.0-or-later
// How a front end's long job ended. Decisions go by the status; the words
// for it are chosen once, where a front end shows them.
#pragma once

namespace korvix::core {

enum class JobStatus {
    Done,       ///< finished; what it found may still be nothing
    Failed,     ///< could not run or finish; the error says why
    Cancelled,  ///< the user stopped it
};

/// The error text of a cancelled job, as the command line prints it.
inline constexpr const char* kCancelledMessage = "cancelled";

}  // namespace korvix::core
