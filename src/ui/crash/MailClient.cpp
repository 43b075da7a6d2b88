// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/crash/MailClient.h"

#include <QProcess>
#include <QProcessEnvironment>

namespace korvix::ui {

QStringList MailArguments(const ReportMail& mail) {
    // Only the body is cut, to 65534 characters. The subject, attachment and address are passed
    // whole.
    constexpr qsizetype kMaxBody = 65534;
    QStringList arguments = {QStringLiteral("--subject"), mail.subject, QStringLiteral("--body"),
                             mail.body.left(kMaxBody)};
    if (!mail.attachment.isEmpty()) arguments << QStringLiteral("--attach") << mail.attachment;
    // The address goes last as a plain argument, after all the options.
    if (!mail.address.isEmpty()) arguments << mail.address;
    return arguments;
}

QString MailProgram() {
    const QString program = QProcessEnvironment::systemEnvironment().value(QStringLiteral("KORVIX_MAIL_COMMAND"));
    return program.isEmpty() ? QStringLiteral("xdg-email") : program;
}

MailResult SendReportMail(const ReportMail& mail) {
    QProcess process;
    // The command's output goes straight to this process's standard output and error.
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.start(MailProgram(), MailArguments(mail));
    if (!process.waitForStarted()) return MailResult::NotStarted;
    // Waits with no time limit, blocking the caller until the mail program exits. A crash or a
    // nonzero exit code gives Failed.
    process.waitForFinished(-1);
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0 ? MailResult::Sent
                                                                                    : MailResult::Failed;
}

}  // namespace korvix::ui
