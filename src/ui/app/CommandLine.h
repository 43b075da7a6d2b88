// SPDX-License-Identifier: GPL-3.0-or-later
// The program's command line: the role by the first argument ("-run" the
// worker, "-report" the reporter, none the supervisor), then disk images
// given as "--image FILE", as often as wanted (supervisor and worker only).
#pragma once

#include <QStringList>

namespace korvix::ui {

enum class ProgramRole { Supervisor, Worker, Reporter, Invalid };

struct CommandLine {
    ProgramRole role = ProgramRole::Invalid;
    QStringList images;
};

/// `arguments` without the program path. Role names are compared
/// case-sensitively; an unknown argument or an "--image" without a file
/// makes the whole line Invalid.
[[nodiscard]] CommandLine ParseCommandLine(const QStringList& arguments);

/// The worker's arguments for `images`: "-run" then "--image FILE" pairs.
[[nodiscard]] QStringList WorkerArguments(const QStringList& images);

}  // namespace korvix::ui
