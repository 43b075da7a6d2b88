// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/crash/MailClient.h"

#include <QProcess>
#include <QProcessEnvironment>

namespace korvix::ui {

QStringList MailArguments(const ReportMail& mail) {
    constexpr qsizetype kMaxBody = 65534;
    QStringList arguments = {QStringLiteral("--subject"), mail.subject, QStringLiteral("--body"),
                             mail.body.left(kMaxBody)};
    if (!mail.attachment.isEmpty()) arguments << QStringLiteral("--attach") << mail.attachment;
    arguments << mail.address;
    return arguments;
}

bool SendReportMail(const ReportMail& mail) {
    QString program = QProcessEnvironment::systemEnvironment().value(QStringLiteral("KORVIX_MAIL_COMMAND"));
    if (program.isEmpty()) program = QStringLiteral("xdg-email");
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.start(program, MailArguments(mail));
    if (!process.waitForStarted()) return false;
    process.waitForFinished(-1);
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

}  // namespace korvix::ui
