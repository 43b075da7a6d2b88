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
#include "ui/text/Strings.h"
#include "ui/text/TextFormat.h"

namespace korvix::ui {

// Read from the configuration on each call. The constructor uses it for the title and both banner
// texts, and Send uses it for the mail subject.
QString ReportProductName() { return GetConfig().GetProductName(); }

// The entries are moved in, so the dialog holds its own copy. The contents dialog is given a
// reference to m_entries, so the send choices made there are what Send later packs.
CDlg::CDlg(std::vector<ReportFileEntry> entries, QString archivePath, QWidget* parent)
    : QDialog(parent), m_entries(std::move(entries)), m_archivePath(std::move(archivePath)) {
    const QString product = ReportProductName();
    setWindowTitle(product);
    auto* layout = new QVBoxLayout(this);

    auto* bannerRow = new QHBoxLayout;
    auto* icon = new QLabel(this);
    QIcon appIcon = windowIcon();
    // When the application has set no window icon, the style's critical-message icon stands in, so
    // the banner always has a picture.
    if (appIcon.isNull()) appIcon = style()->standardIcon(QStyle::SP_MessageBoxCritical);
    icon->setPixmap(appIcon.pixmap(32, 32));
    bannerRow->addWidget(icon, 0, Qt::AlignTop);
    auto* banner = new QLabel(FillText(LoadString(744), {product}), this);
    banner->setObjectName(QStringLiteral("banner"));
    banner->setWordWrap(true);
    QFont bold = banner->font();
    bold.setBold(true);
    banner->setFont(bold);
    bannerRow->addWidget(banner, 1);
    layout->addLayout(bannerRow);

    auto* explain = new QLabel(FillText(LoadString(745), {product}), this);
    explain->setWordWrap(true);
    layout->addWidget(explain);

    auto* contentsRow = new QHBoxLayout;
    contentsRow->addWidget(new QLabel(LoadString(746), this));
    // The link text is HTML-escaped so that characters in the translated string are not read as
    // markup. The href itself is never followed: any activation of the link opens the contents
    // dialog.
    auto* link = new QLabel(QStringLiteral("<a href=\"#contents\" style=\"color:#0000ff\">%1</a>")
                                .arg(LoadString(747).toHtmlEscaped()),
                            this);
    link->setObjectName(QStringLiteral("contentsLink"));
    link->setTextFormat(Qt::RichText);
    link->setCursor(Qt::PointingHandCursor);
    connect(link, &QLabel::linkActivated, this, [this] { ShowContents(); });
    contentsRow->addWidget(link);
    contentsRow->addStretch(1);
    layout->addLayout(contentsRow);

    layout->addWidget(new QLabel(LoadString(748), this));
    m_description = new QPlainTextEdit(this);
    m_description->setObjectName(QStringLiteral("description"));
    connect(m_description, &QPlainTextEdit::textChanged, this, [this] {
        // A plain text box has no length limit of its own.
        if (m_description->document()->characterCount() - 1 > kMaxDescription) {
            const QString text = m_description->toPlainText().left(kMaxDescription);
            m_description->setPlainText(text);
            // setPlainText puts the cursor at the start, so it is moved back to the end, where the
            // user was typing.
            m_description->moveCursor(QTextCursor::End);
        }
    });
    layout->addWidget(m_description, 1);

    auto* buttons = new QDialogButtonBox(this);
    // ActionRole means the button box neither accepts nor rejects on this button; Send alone
    // decides whether the dialog closes.
    QPushButton* send = buttons->addButton(LoadString(749), QDialogButtonBox::ActionRole);
    QPushButton* dontSend = buttons->addButton(LoadString(750), QDialogButtonBox::RejectRole);
    // Without auto-default, Send does not become the default when it takes focus, so Enter outside
    // the text box still leads to Don't Send.
    send->setAutoDefault(false);
    dontSend->setDefault(true);
    connect(send, &QPushButton::clicked, this, [this] { Send(); });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    resize(520, 420);
}

void CDlg::ShowContents() {
    // With no files there is nothing to list, so no dialog is shown.
    if (m_entries.empty()) return;
    CDetails details(m_entries, this);
    details.exec();
}

CDlg::SendResult CDlg::Send() {
    const QString description = m_description->toPlainText();
    const int added = PackReportArchive(m_entries, m_archivePath);
    // Nothing was packed and there is no text to send, so the user is asked for input and the
    // dialog stays open.
    if (added == 0 && description.isEmpty()) {
        ShowMessage(this, MessageKind::Information, LoadString(751));
        return SendResult::NeedsInput;
    }
    const CDRConfig& config = GetConfig();
    ReportMail mail;
    mail.subject = QStringLiteral("Error report for %1").arg(ReportProductName());
    mail.body = description;
    // The archive is attached only when at least one file went into it; otherwise the attachment
    // is an empty string.
    mail.attachment = added > 0 ? m_archivePath : QString();
    mail.address = config.GetSupportEmail();

    // The dialog is disabled while the mail client runs, so a second press cannot start another
    // send. Afterwards activateWindow brings the dialog back to the front.
    setEnabled(false);
    const MailResult result = SendReportMail(mail);
    setEnabled(true);
    activateWindow();
    // NotStarted first gets a message naming the mail program, then falls through to the general
    // failure message below.
    if (result == MailResult::NotStarted) {
        ShowMessage(this, MessageKind::Error, FillText(LoadString(752), {MailProgram()}));
    }
    const bool sent = result == MailResult::Sent;
    // Any result other than Sent tells the user the archive path and the support contact.
    if (!sent) {
        ShowMessage(this, MessageKind::Error, FillText(LoadString(753), {m_archivePath, config.GetSupportContact()}));
    }
    // The dialog closes on both Sent and Failed; only NeedsInput, returned above, keeps it open.
    accept();
    return sent ? SendResult::Sent : SendResult::Failed;
}

}  // namespace korvix::ui
