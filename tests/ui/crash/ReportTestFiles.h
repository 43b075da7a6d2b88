// SPDX-License-Identifier: GPL-3.0-or-later
// Small helpers shared by the report tests: files in a temporary folder, and
// what a Python zipfile reader makes of an archive.
#pragma once

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QString>

#include "ui/crash/ReportFiles.h"

namespace korvix::ui::test {

inline ReportFileEntry MakeEntry(const QString& path, const QByteArray& bytes, int send = 1) {
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return {path, QStringLiteral("log file"), ReportSizeText(static_cast<uint64_t>(bytes.size())),
            QStringLiteral("Text Document"), send};
}

/// "name method size sha1" per member, as Python's zipfile reads the archive
/// after testing every member's CRC; "unreadable" when it cannot.
inline QString ZipListing(const QString& archive) {
    if (QStandardPaths::findExecutable(QStringLiteral("python3")).isEmpty()) return QStringLiteral("no python3");
    QProcess python;
    python.start(QStringLiteral("python3"),
                 {QStringLiteral("-c"),
                  QStringLiteral("import hashlib, sys, zipfile\n"
                                 "z = zipfile.ZipFile(sys.argv[1])\n"
                                 "assert z.testzip() is None\n"
                                 "for i in z.infolist():\n"
                                 "    print(i.filename, i.compress_type, i.file_size, hashlib.sha1(z.read(i)).hexdigest())\n"),
                  archive});
    python.waitForFinished(-1);
    if (python.exitStatus() != QProcess::NormalExit || python.exitCode() != 0) return QStringLiteral("unreadable");
    return QString::fromUtf8(python.readAllStandardOutput());
}

inline QString Sha1(const QByteArray& bytes) {
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha1).toHex());
}

}  // namespace korvix::ui::test
