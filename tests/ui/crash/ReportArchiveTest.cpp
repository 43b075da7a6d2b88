// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/crash/ReportArchive.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "ReportTestFiles.h"

namespace korvix::ui {
namespace {

using test::MakeEntry;
using test::Sha1;
using test::ZipListing;

TEST(ReportArchiveTest, PathIsTheProgramNameWithoutExtension) {
    // The archive takes the program's base name with its last extension dropped, so korvix.bin
    // becomes korvix.zip in the given folder.
    EXPECT_EQ(ReportArchivePath(QStringLiteral("/home/u/.local/state/korvix"), QStringLiteral("/usr/bin/korvix-gui")),
              QStringLiteral("/home/u/.local/state/korvix/korvix-gui.zip"));
    EXPECT_EQ(ReportArchivePath(QStringLiteral("/opt/k"), QStringLiteral("/opt/k/korvix.bin")),
              QStringLiteral("/opt/k/korvix.zip"));
}

TEST(ReportArchiveTest, HoldsTheCheckedFilesDeflatedUnderTheirNames) {
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("sub")));
    QByteArray log;
    // Identical log lines compress far below a tenth of their size, which the size bound below
    // relies on.
    for (int i = 0; i < 4000; ++i) log += "Worker started with 1 image(s)\r\n";
    QByteArray dump(200000, '\0');
    // Multiplying by 7919 and shifting fills the dump with a changing byte pattern instead of one
    // repeated value.
    for (qsizetype i = 0; i < dump.size(); ++i) dump[i] = static_cast<char>((i * 7919) >> 5);
    // Only the log and the dump reach the archive. The unchecked entry has send 0, and the last
    // file is deleted before packing. The dump in sub/ is stored under its bare file name.
    std::vector<ReportFileEntry> entries = {
        MakeEntry(dir.filePath(QStringLiteral("kprlog.log")), log),
        MakeEntry(dir.filePath(QStringLiteral("unchecked.txt")), "not sent", 0),
        MakeEntry(dir.filePath(QStringLiteral("sub/kprdump0.dmp")), dump),
        MakeEntry(dir.filePath(QStringLiteral("vanished.dmp")), "gone"),
    };
    QFile::remove(dir.filePath(QStringLiteral("vanished.dmp")));
    const QString archive = dir.filePath(QStringLiteral("korvix-gui.zip"));
    // Whatever lay at the archive's path is replaced, never appended to.
    test::MakeEntry(archive, "stale");

    // The result is the number of members written: 2 of the 4 entries.
    EXPECT_EQ(PackReportArchive(entries, archive), 2);
    // Compression method 8 is deflate. Each member's size and SHA-1 must match the original bytes,
    // and the members keep the entries' order.
    EXPECT_EQ(ZipListing(archive), QStringLiteral("kprlog.log 8 %1 %2\nkprdump0.dmp 8 %3 %4\n")
                                       .arg(log.size())
                                       .arg(Sha1(log))
                                       .arg(dump.size())
                                       .arg(Sha1(dump)));
    // Storing both files would take more than log + dump bytes. The bound allows the log a tenth
    // of its size plus the whole dump.
    EXPECT_LT(QFileInfo(archive).size(), log.size() / 10 + dump.size());  // deflated, not stored

    if (!QStandardPaths::findExecutable(QStringLiteral("unzip")).isEmpty()) {
        // unzip -tq checks every member again, but only where unzip is installed.
        EXPECT_EQ(QProcess::execute(QStringLiteral("unzip"), {QStringLiteral("-tq"), archive}), 0);
    }
}

TEST(ReportArchiveTest, NothingCheckedGivesAnEmptyArchiveAndZero) {
    QTemporaryDir dir;
    std::vector<ReportFileEntry> entries = {MakeEntry(dir.filePath(QStringLiteral("kprlog.log")), "x", 0)};
    const QString archive = dir.filePath(QStringLiteral("r.zip"));
    // With nothing checked, the result is 0 and an archive is still written, which Python lists
    // with no members. A target in a missing folder also gives 0.
    EXPECT_EQ(PackReportArchive(entries, archive), 0);
    EXPECT_EQ(ZipListing(archive), QString());
    EXPECT_EQ(PackReportArchive(entries, dir.filePath(QStringLiteral("missing/folder/r.zip"))), 0);
}

}  // namespace
}  // namespace korvix::ui
