// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/crash/ReportDialog.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTreeWidget>

#include "ReportTestFiles.h"
#include "ui/crash/ReportContentsDialog.h"
#include "ui/text/DRConfig.h"
#include "ui/text/Languages.h"
#include "ui/text/MessageBoxes.h"
#include "ui/text/Strings.h"

namespace korvix::ui {
namespace {

using test::MakeEntry;

// Runs the dialog's mail hand-off against a script that records its
// arguments and answers with a chosen status; message boxes are recorded.
class ReportDialogTest : public ::testing::Test {
protected:
    // Every message box is caught here: its text is recorded and the handler answers true, so no
    // test waits on a real box.
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        SetMessageHandler([this](MessageKind, const QString& text) {
            messages << text;
            return true;
        });
        // Each test starts with a mail script that exits 0, so sending succeeds unless a test says
        // otherwise.
        UseMailStatus(0);
    }
    void TearDown() override {
        // Both the handler and the mail command are cleared so no later test inherits them.
        SetMessageHandler(nullptr);
        qunsetenv("KORVIX_MAIL_COMMAND");
    }

    void UseMailStatus(int status) {
        const QString script = dir.filePath(QStringLiteral("mail.sh"));
        QFile file(script);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // The script prints each argument on its own line into mail-args, then exits with the
        // chosen status. For example, arguments --subject and X leave "--subject\nX\n".
        file.write(QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$@\" > '%1'\nexit %2\n")
                       .arg(dir.filePath(QStringLiteral("mail-args")))
                       .arg(status)
                       .toUtf8());
        file.close();
        // Owner-only execute permission is needed so the dialog can run the script directly.
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        // The dialog runs whatever program this variable names in place of a mail client.
        qputenv("KORVIX_MAIL_COMMAND", script.toUtf8());
    }

    QString MailArgs() const {
        QFile file(dir.filePath(QStringLiteral("mail-args")));
        // "(no mail)" tells a script that never ran apart from one that ran with no arguments.
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QStringLiteral("(no mail)");
    }

    QString Archive() const { return dir.filePath(QStringLiteral("korvix-gui.zip")); }

    QTemporaryDir dir;
    QStringList messages;
};

TEST_F(ReportDialogTest, NothingCheckedAndNoDescriptionAsksForInput) {
    // One unchecked file and an empty description give nothing to send.
    CDlg dialog({MakeEntry(dir.filePath(QStringLiteral("kprlog.log")), "log", 0)}, Archive());
    EXPECT_EQ(dialog.Send(), CDlg::SendResult::NeedsInput);
    EXPECT_EQ(messages, QStringList{QStringLiteral("Please select a file to send, or enter  \r\na message describing the problem.")});
    EXPECT_EQ(MailArgs(), QStringLiteral("(no mail)"));
    // The dialog is neither accepted nor closed, so result() keeps QDialog's initial Rejected.
    EXPECT_EQ(dialog.result(), QDialog::Rejected);  // still open for the user
}

TEST_F(ReportDialogTest, DescriptionAloneIsMailedWithoutAttachment) {
    // The only file is unchecked, so the description is the only thing to send.
    CDlg dialog({MakeEntry(dir.filePath(QStringLiteral("kprlog.log")), "log", 0)}, Archive());
    dialog.DescriptionBox()->setPlainText(QStringLiteral("It crashed while scanning."));
    EXPECT_EQ(dialog.Send(), CDlg::SendResult::Sent);
    const QString product = GetConfig().GetProductName();
    // No address of its own: the user adds the one the manual's support section names.
    EXPECT_EQ(MailArgs(), QStringLiteral("--subject\nError report for %1\n--body\nIt crashed while scanning.\n").arg(product));
    EXPECT_TRUE(messages.isEmpty());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

TEST_F(ReportDialogTest, CheckedFilesGoAsOneArchiveAndAFailedSendSaysWhereItIs) {
    // MakeEntry checks both files by default, so both go into the archive.
    CDlg dialog({MakeEntry(dir.filePath(QStringLiteral("kprlog.log")), "log line\r\n"),
                 MakeEntry(dir.filePath(QStringLiteral("kprdump0.dmp")), "dump")},
                Archive());
    // The script now exits with 3, which the dialog must treat as a failed send.
    UseMailStatus(3);
    EXPECT_EQ(dialog.Send(), CDlg::SendResult::Failed);
    // The archive is attached even though the send then fails.
    EXPECT_TRUE(MailArgs().contains(QStringLiteral("--attach\n") + Archive() + u'\n')) << MailArgs().toStdString();
    // The one message names the archive's path and the support contact, so the user can send the
    // file by hand.
    EXPECT_EQ(messages, QStringList{QStringLiteral("The error report was not sent.  Please send the file\r\n    '%1'\r\nto %2.")
                                        .arg(Archive(), GetConfig().GetSupportContact())});
    // The archive stays on disk after the failure. Its first member is the 10-byte log, "log
    // line\r\n", deflated.
    EXPECT_TRUE(test::ZipListing(Archive()).startsWith(QStringLiteral("kprlog.log 8 10 ")));
    // The dialog stays enabled so the user can try again or close it.
    EXPECT_TRUE(dialog.isEnabled());

    // A mail program that cannot be started is said so, and is a failed send as well.
    messages.clear();
    const QString missing = dir.filePath(QStringLiteral("no-such-mailer"));
    // A path with no program behind it makes the start itself fail. Two boxes follow: first the
    // start failure, then the archive's location.
    qputenv("KORVIX_MAIL_COMMAND", missing.toUtf8());
    EXPECT_EQ(dialog.Send(), CDlg::SendResult::Failed);
    ASSERT_EQ(messages.size(), 2);
    EXPECT_EQ(messages[0], QStringLiteral("Failed to start %1.").arg(missing));
    EXPECT_TRUE(messages[1].contains(Archive()));
}

TEST_F(ReportDialogTest, DescriptionIsCutAtItsLimit) {
    CDlg dialog({}, Archive());
    // Ten characters over the limit are typed in. The box keeps exactly kMaxDescription of them.
    dialog.DescriptionBox()->setPlainText(QString(CDlg::kMaxDescription + 10, u'x'));
    EXPECT_EQ(dialog.DescriptionBox()->toPlainText().size(), CDlg::kMaxDescription);
}

TEST_F(ReportDialogTest, ContentsDialogListsPreviewsAndWritesChecksBack) {
    // The embedded NUL bytes make this binary, so its preview is a hex dump.
    QByteArray binary("MDMP\0\0\1\2", 8);
    std::vector<ReportFileEntry> entries = {MakeEntry(dir.filePath(QStringLiteral("kprlog.log")), "first line\r\n"),
                                            MakeEntry(dir.filePath(QStringLiteral("kprdump0.dmp")), binary)};
    entries[1].description = QStringLiteral("crash dump file");
    CDetails details(entries);
    EXPECT_EQ(details.windowTitle(), QStringLiteral("Error Report Contents"));
    auto* list = details.findChild<QTreeWidget*>(QStringLiteral("files"));
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->topLevelItemCount(), 2);
    QStringList header;
    for (int column = 0; column < list->columnCount(); ++column) header << list->headerItem()->text(column);
    EXPECT_EQ(header.join(u','), QStringLiteral("Send,Name,Description,Type,Size"));
    EXPECT_EQ(list->topLevelItem(1)->text(1), QStringLiteral("kprdump0.dmp"));
    // An 8-byte file shows as "1 KB ", the same text ReportSizeText gives for any size up to 1535
    // bytes.
    EXPECT_EQ(list->topLevelItem(1)->text(4), QStringLiteral("1 KB "));

    details.ShowPreview(1);
    EXPECT_EQ(details.findChild<QLabel*>(QStringLiteral("name"))->text(), QStringLiteral("kprdump0.dmp"));
    EXPECT_EQ(details.findChild<QLabel*>(QStringLiteral("description"))->text(), QStringLiteral("crash dump file"));
    EXPECT_EQ(details.findChild<QPlainTextEdit*>(QStringLiteral("preview"))->toPlainText(),
              QStringLiteral("0x00000000: 504d444d 02010000 00000000 00000000 MDMP....\n"));
    details.ShowPreview(0);
    EXPECT_EQ(details.findChild<QPlainTextEdit*>(QStringLiteral("preview"))->toPlainText(), QStringLiteral("first line\n"));

    // Once shown, column 1 takes 18/64 of the viewport width. The five columns together fill the
    // width exactly, so any rounding remainder goes to some column and not to a gap.
    details.resize(640 + 40, 400);
    details.show();
    const int width = list->viewport()->width();
    EXPECT_EQ(list->columnWidth(1), width * 18 / 64);
    EXPECT_EQ(list->columnWidth(0) + list->columnWidth(1) + list->columnWidth(2) + list->columnWidth(3) +
                  list->columnWidth(4), width);

    list->topLevelItem(0)->setCheckState(0, Qt::Unchecked);
    // Rejecting leaves the entries untouched. Accepting writes each row's check back, turning the
    // unchecked row to 0 and keeping the checked one at 1.
    details.reject();  // closing without "Close" keeps the choices as they were
    EXPECT_EQ(entries[0].send, 1);
    list->topLevelItem(0)->setCheckState(0, Qt::Unchecked);
    details.accept();
    EXPECT_EQ(entries[0].send, 0);
    EXPECT_EQ(entries[1].send, 1);
}

// The reporter speaks the user's language: its texts, the buttons, the
// contents dialog's columns and the names of the files offered.
TEST_F(ReportDialogTest, TheReportDialogsShowTheChosenLanguage) {
    struct EnglishAfterwards {
        // The destructor puts language 9 back when the test ends, even when an ASSERT returns
        // early.
        ~EnglishAfterwards() { SelectLanguage(9); }
    } restore;
    // This selects the language whose texts all the checks below expect.
    ASSERT_TRUE(SelectLanguage(1031));
    const QString product = GetConfig().GetProductName();
    CDlg dialog({MakeEntry(dir.filePath(QStringLiteral("kprlog.log")), "log", 0)}, Archive());
    EXPECT_EQ(dialog.findChild<QLabel*>(QStringLiteral("banner"))->text(),
              product + QStringLiteral(" hat ein Problem festgestellt und muss beendet werden. Wir bitten um Entschuldigung."));
    QStringList buttons;
    for (const QPushButton* button : dialog.findChildren<QPushButton*>()) buttons << button->text();
    EXPECT_TRUE(buttons.contains(u"Fehlerbericht senden")) << buttons.join(u'|').toStdString();
    EXPECT_TRUE(buttons.contains(u"Nicht senden")) << buttons.join(u'|').toStdString();
    EXPECT_EQ(dialog.Send(), CDlg::SendResult::NeedsInput);
    // The prompt is string 751 in the chosen language. The next line makes sure it differs from
    // the English text, so the check cannot pass on English alone.
    EXPECT_EQ(messages, QStringList{LoadString(751)});
    EXPECT_NE(LoadString(751), EnglishString(751));

    std::vector<ReportFileEntry> entries = {MakeEntry(dir.filePath(QStringLiteral("kprdump0.dmp")), "dump")};
    entries[0].description = QStringLiteral("crash dump file");
    entries[0].type = QStringLiteral("DMP File");
    CDetails details(entries);
    EXPECT_EQ(details.windowTitle(), u"Inhalt des Fehlerberichts");
    auto* list = details.findChild<QTreeWidget*>(QStringLiteral("files"));
    ASSERT_NE(list, nullptr);
    QStringList header;
    for (int column = 0; column < list->columnCount(); ++column) header << list->headerItem()->text(column);
    EXPECT_EQ(header.join(u','), QStringLiteral("Senden,Name,Beschreibung,Typ,Größe"));
    // The description and type are translated for display only. The entry passed in keeps its
    // English texts, as the last check shows.
    EXPECT_EQ(list->topLevelItem(0)->text(2), u"Absturzabbild");
    EXPECT_EQ(list->topLevelItem(0)->text(3), u"DMP-Datei");
    EXPECT_EQ(entries[0].description, u"crash dump file");  // the entry keeps its English name
}

}  // namespace
}  // namespace korvix::ui
