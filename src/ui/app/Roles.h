// SPDX-License-Identifier: GPL-3.0-or-later
// The three roles of the desktop program. Each returns the process's exit
// status.
#pragma once

#include <QStringList>

namespace korvix::ui {

/// Checks the user's rights (not needed when only images are opened) and the
/// single-copy lock, then starts and watches workers until one ends; starts
/// the reporter after a crash.
int RunSupervisor(int& argc, char** argv, const QStringList& images);

/// The main window over the machine's disks and `images`.
int RunWorker(int& argc, char** argv, const QStringList& images);

/// The error report dialog. With KORVIX_REPORT_LIST=1 it prints the files it
/// would offer instead ("report files: N", then one "PATH<TAB>DESCRIPTION"
/// line each) and ends.
int RunReporter(int& argc, char** argv);

/// The program's icon for every window and its style, whose focus always
/// shows; needs the QApplication.
void ApplyProgramLook();

/// A numbered text in an information box captioned with the product name;
/// makes the QApplication the box needs when there is none yet.
void ShowRoleMessage(int& argc, char** argv, int stringId);

/// A second start: brings the running copy's window forward, then says
/// "This program is already running!" (311).
void ShowAlreadyRunning(int& argc, char** argv);

}  // namespace korvix::ui
