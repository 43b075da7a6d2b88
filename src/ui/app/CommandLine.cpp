// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/app/CommandLine.h"

namespace korvix::ui {

// An empty list or one whose first argument is "--image" is the supervisor; next stays 0, so the
// loop reads the pairs from the first argument. Example: {"--image", "a.vmdk"} gives Supervisor
// with images {"a.vmdk"}.
CommandLine ParseCommandLine(const QStringList& arguments) {
    CommandLine line;
    qsizetype next = 0;
    if (arguments.isEmpty() || arguments[0] == QStringLiteral("--image")) {
        line.role = ProgramRole::Supervisor;
    } else if (arguments[0] == QStringLiteral("-run")) {
        line.role = ProgramRole::Worker;
        next = 1;
    } else if (arguments[0] == QStringLiteral("-report")) {
        line.role = ProgramRole::Reporter;
        next = 1;
    } else {
        return {};
    }
    while (next < arguments.size()) {
        // The reporter takes no argument after "-report". Any other token than "--image", an
        // "--image" as the last argument, or an empty file name returns the default CommandLine,
        // whose role is Invalid.
        if (line.role == ProgramRole::Reporter || arguments[next] != QStringLiteral("--image") ||
            next + 1 >= arguments.size() || arguments[next + 1].isEmpty()) {
            return {};
        }
        line.images << arguments[next + 1];
        next += 2;
    }
    return line;
}

// Parsing the result gives a Worker with the same images, so the supervisor can pass its images on
// unchanged.
QStringList WorkerArguments(const QStringList& images) {
    QStringList arguments = {QStringLiteral("-run")};
    for (const QString& image : images) arguments << QStringLiteral("--image") << image;
    return arguments;
}

}  // namespace korvix::ui
