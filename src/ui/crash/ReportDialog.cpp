// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/crash/ReportDialog.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include "ui/crash/MailClient.h"
#include "ui/crash/ReportArchive.h"
#include "ui/crash/ReportContentsDialog.h"
#include "ui/text/DRConfig.h"
#include "ui/text/MessageBoxes.h"

namespace korvix::ui {

QString ReportProductName() { return GetConfig().GetProductName(); }

CDlg::CDlg(std::vector<ReportFileEntry> entries, QString archivePath, QWidget* parent)
    : QDialog(parent), m_entries(std::move(entries)), m_archivePath(std::move(archivePath)) {
    const QString product = ReportProductName();
    setWindowTitle(product);
    auto* layout = new QVBoxLayout(this);

    auto* bannerRow = new QHBoxLayout;
    auto* icon = new QLabel(this);
    QIcon appIcon = windowIcon();
    if (appIcon.isNull()) appIcon = style()->standardIcon(QStyle::SP_MessageBoxCritical);
    icon->setPixmap(appIcon.pixmap(32, 32));
    bannerRow->addWidget(icon, 0, Qt::AlignTop);
    auto* banner = new QLabel(
        QStringLiteral("%1 has encountered a problem and needs to close.  We are sorry for the inconvenience.")
            .arg(product),
        this);
    banner->setObjectName(QStringLiteral("banner"));
    banner->setWordWrap(true);
    QFont bold = banner->font();
    bold.setBold(true);
    banner->setFont(bold);
    bannerRow->addWidget(banner, 1);
    layout->addLayout(bannerRow);

    auto* explain = new QLabel(
        QStringLiteral("If you were in the middle of something, the information you were working on might be "
                       "lost.\n\nPlease tell us about this problem. We have created an error report that you can "
                       "send to help us improve %1. We will treat this report as confidential.")
            .arg(product),
        this);
    explain->setWordWrap(true);
    layout->addWidget(explain);

    auto* contentsRow = new QHBoxLayout;
    contentsRow->addWidget(new QLabel(QStringLiteral("To see what data this error report contains,"), this));
    auto* link = new QLabel(QStringLiteral("<a href=\"#contents\" style=\"color:#0000ff\">Click Here.</a>"), this);
    link->setObjectName(QStringLiteral("contentsLink"));
    link->setTextFormat(Qt::RichText);
    link->setCursor(Qt::PointingHandCursor);
    connect(link, &QLabel::linkActivated, this, [this] { ShowContents(); });
    contentsRow->addWidget(link);
    contentsRow->addStretch(1);
    layout->addLayout(contentsRow);

    layout->addWidget(
        new QLabel(QStringLiteral("Please describe what you were doing when the problem happened (optional):"), this));
    m_description = new QPlainTextEdit(this);
    m_description->setObjectName(QStringLiteral("description"));
    connect(m_description, &QPlainTextEdit::textChanged, this, [this] {
        // A plain text box has no length limit of its own.
        if (m_description->document()->characterCount() - 1 > kMaxDescription) {
            const QString text = m_description->toPlainText().left(kMaxDescription);
            m_description->setPlainText(text);
            m_description->moveCursor(QTextCursor::End);
        }
    });
    layout->addWidget(m_description, 1);

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* send = buttons->addButton(QStringLiteral("Send Error Report"), QDialogButtonBox::ActionRole);
    QPushButton* dontSend = buttons->addButton(QStringLiteral("Don't Send"), QDialogButtonBox::RejectRole);
    send->setAutoDefault(false);
    dontSend->setDefault(true);
    connect(send, &QPushButton::clicked, this, [this] { Send(); });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    resize(520, 420);
}

void CDlg::ShowContents() {
    if (m_entries.empty()) return;
    CDetails details(m_entries, this);
    details.exec();
}

CDlg::SendResult CDlg::Send() {
    const QString description = m_description->toPlainText();
    const int added = PackReportArchive(m_entries, m_archivePath);
    if (added == 0 && description.isEmpty()) {
        ShowMessage(this, MessageKind::Information,
                    QStringLiteral("Please select a file to send, or enter  \r\na message describing the problem."));
        return SendResult::NeedsInput;
    }
    const CDRConfig& config = GetConfig();
    ReportMail mail;
    mail.subject = QStringLiteral("Error report for %1").arg(ReportProductName());
    mail.body = description;
    mail.attachment = added > 0 ? m_archivePath : QString();
    mail.address = config.GetSupportEmail();

    setEnabled(false);
    const MailResult result = SendReportMail(mail);
    setEnabled(true);
    activateWindow();
    if (result == MailResult::NotStarted) {
        ShowMessage(this, MessageKind::Error, QStringLiteral("Failed to start %1.").arg(MailProgram()));
    }
    const bool sent = result == MailResult::Sent;
    if (!sent) {
        ShowMessage(this, MessageKind::Error,
                    QStringLiteral("The error report was not sent.  Please send the file\r\n    '%1'\r\nto %2.")
                        .arg(m_archivePath, config.GetSupportContact()));
    }
    accept();
    return sent ? SendResult::Sent : SendResult::Failed;
}

}  // namespace korvix::ui
