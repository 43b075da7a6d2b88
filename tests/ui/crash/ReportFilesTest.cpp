// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/crash/ReportFiles.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdlib>

#include "ui/crash/DiagnosticFolders.h"

namespace korvix::ui {
namespace {

// An ASSERT here returns only from this helper. The calling test goes on and fails later on the
// missing file.
void WriteFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

TEST(ReportSizeTextTest, RoundsToKilobytesWithGrouping) {
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    struct Case {
        uint64_t bytes;
        const char* text;
    };
    // Sizes round to the nearest KB with at least 1 KB shown. For example, 1535 / 1024 ≈ 1.499
    // gives 1 and 1536 / 1024 = 1.5 gives 2. UINT64_MAX is just under 2^54 KB and must round up to
    // 2^54, not wrap to 0. Every text ends in a space.
    const Case cases[] = {
        {0, "1 KB "},          {300, "1 KB "},          {1535, "1 KB "}, {1536, "2 KB "},
        {10485760, "10,240 KB "},
        // The largest length still rounds without wrapping round to 0.
        {UINT64_MAX, "18,014,398,509,481,984 KB "},
    };
    for (const Case& c : cases) EXPECT_EQ(ReportSizeText(c.bytes, english), QString::fromLatin1(c.text)) << c.bytes;
    // A German locale groups thousands with '.'.
    EXPECT_EQ(ReportSizeText(10485760, QLocale(QLocale::German, QLocale::Germany)), QStringLiteral("10.240 KB "));
    // Grouping shows even where a locale leaves it off by default.
    EXPECT_EQ(ReportSizeText(10485760, QLocale::c()), QStringLiteral("10,240 KB "));
}

class CollectReportFilesTest : public ::testing::Test {
protected:
    QTemporaryDir program, state;
    // The folders are searched in this order: the program folder first, then the state folder.
    std::vector<std::string> Folders() const { return {program.path().toStdString(), state.path().toStdString()}; }
};

TEST_F(CollectReportFilesTest, LogThenDumpEachFromTheFirstFolderThatHasIt) {
    WriteFile(program.filePath("kprdump0.dmp"), QByteArray(1536, 'd'));
    // The empty log in the program folder is skipped, so the state folder's log is offered. The
    // program folder's kprdump0.dmp wins over the state folder's. kprdump1.dmp is never offered.
    WriteFile(program.filePath("kprlog.log"), "");  // empty: not offered, the next folder's is
    WriteFile(state.filePath("kprlog.log"), "line\r\n");
    WriteFile(state.filePath("kprdump0.dmp"), "older dump");
    WriteFile(program.filePath("kprdump1.dmp"), "a later dump is not offered");

    const std::vector<ReportFileEntry> entries = CollectReportFiles(Folders());
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].path, state.filePath("kprlog.log"));
    EXPECT_EQ(entries[0].description, QStringLiteral("log file"));
    EXPECT_EQ(entries[0].type, QStringLiteral("Text Document"));
    // "line\r\n" is 6 bytes, which ReportSizeText shows as 1 KB.
    EXPECT_EQ(entries[0].sizeText, ReportSizeText(6));
    EXPECT_EQ(entries[1].path, program.filePath("kprdump0.dmp"));
    EXPECT_EQ(entries[1].description, QStringLiteral("crash dump file"));
    EXPECT_EQ(entries[1].type, QStringLiteral("DMP File"));
    EXPECT_EQ(entries[1].sizeText, ReportSizeText(1536));
    // Every file offered starts out checked.
    for (const ReportFileEntry& entry : entries) EXPECT_EQ(entry.send, 1);
}

TEST_F(CollectReportFilesTest, NothingToOfferWithoutFilesOrThroughLinks) {
    EXPECT_TRUE(CollectReportFiles(Folders()).empty());
    // A link planted where the log belongs does not put another file into the report.
    WriteFile(state.filePath("secret"), "not for sending");
    // A symbolic link at the log's name is not followed, so the secret file stays out of the
    // report.
    ASSERT_TRUE(QFile::link(state.filePath("secret"), program.filePath("kprlog.log")));
    EXPECT_TRUE(CollectReportFiles(Folders()).empty());
}

TEST(DiagnosticFoldersTest, StateFolderFollowsTheBaseDirectoryRules) {
    // Both variables are saved and put back at the end, because StateFolder reads them from the
    // real environment.
    const QByteArray savedState = qgetenv("XDG_STATE_HOME");
    const QByteArray savedHome = qgetenv("HOME");
    struct Case {
        const char* state;  // nullptr: unset
        const char* home;
        const char* expected;
    };
    // An absolute XDG_STATE_HOME is used with korvix appended. A relative one is ignored, like an
    // unset one, and HOME/.local/state is used instead. With neither variable set, the result is
    // empty.
    const Case cases[] = {
        {"/x/state", "/home/u", "/x/state/korvix"},
        {"relative/state", "/home/u", "/home/u/.local/state/korvix"},
        {nullptr, "/home/u", "/home/u/.local/state/korvix"},
        {nullptr, nullptr, ""},
    };
    for (const Case& c : cases) {
        if (c.state) qputenv("XDG_STATE_HOME", c.state); else qunsetenv("XDG_STATE_HOME");
        if (c.home) qputenv("HOME", c.home); else qunsetenv("HOME");
        EXPECT_EQ(StateFolder(), c.expected) << (c.state ? c.state : "(unset)");
    }
    qputenv("XDG_STATE_HOME", savedState);
    // qputenv with an empty value leaves the variable set but empty, so an empty saved value is
    // unset again.
    if (savedState.isEmpty()) qunsetenv("XDG_STATE_HOME");
    qputenv("HOME", savedHome);
}

TEST(DiagnosticFoldersTest, MakeFoldersCreatesPrivateParents) {
    QTemporaryDir root;
    const std::string nested = root.filePath("a/b/korvix").toStdString();
    // Missing parents a and b are created along the way.
    ASSERT_TRUE(MakeFolders(nested));
    EXPECT_TRUE(QDir(QString::fromStdString(nested)).exists());
    // The created folder must not be readable by others.
    EXPECT_EQ(QFile::permissions(QString::fromStdString(nested)) & QFileDevice::ReadOther, 0);
    EXPECT_TRUE(MakeFolders(nested));  // existing: fine
    // A relative path is refused. A path whose last part is an existing regular file is refused
    // too.
    EXPECT_FALSE(MakeFolders("relative/folder"));
    WriteFile(root.filePath("file"), "x");
    EXPECT_FALSE(MakeFolders(root.filePath("file").toStdString()));
}

}  // namespace
}  // namespace korvix::ui
