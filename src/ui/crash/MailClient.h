// SPDX-License-Identifier: GPL-3.0-or-later
// Handing an error report to the user's mail client. On Linux that is
// xdg-email, which opens the desktop's mail composer with the fields filled.
// KORVIX_MAIL_COMMAND names another program to run instead, with the same
// arguments (tests use it to see what would be sent).
#pragma once

#include <QString>
#include <QStringList>

namespace korvix::ui {

struct ReportMail {
    QString subject;
    QString body;        ///< cut to 65 534 characters
    QString attachment;  ///< "" for none
    QString address;
};

/// "--subject S --body B [--attach FILE] [ADDRESS]".
[[nodiscard]] QStringList MailArguments(const ReportMail& mail);

enum class MailResult { Sent, Failed, NotStarted };

/// The program that is run: KORVIX_MAIL_COMMAND, else "xdg-email".
[[nodiscard]] QString MailProgram();

/// Runs the mail command and waits for it: Sent when it exited with status
/// 0, NotStarted when it could not be run at all.
MailResult SendReportMail(const ReportMail& mail);

}  // namespace korvix::ui
