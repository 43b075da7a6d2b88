// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/crash/ReportArchive.h"

#include <minizip/zip.h>
#include <zlib.h>

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

namespace korvix::ui {
namespace {

// Copies the file's local modification time, with month 0-based and the year in full.
zip_fileinfo ZipInfoFor(const QFileInfo& info) {
    zip_fileinfo zipInfo{};
    const QDateTime when = info.lastModified();
    const QDate date = when.date();
    const QTime time = when.time();
    // ZIP times start in 1980; older files are stamped with that start.
    if (date.year() >= 1980) {
        zipInfo.tmz_date.tm_year = static_cast<uInt>(date.year());
        zipInfo.tmz_date.tm_mon = static_cast<uInt>(date.month() - 1);
        zipInfo.tmz_date.tm_mday = static_cast<uInt>(date.day());
        zipInfo.tmz_date.tm_hour = static_cast<uInt>(time.hour());
        zipInfo.tmz_date.tm_min = static_cast<uInt>(time.minute());
        zipInfo.tmz_date.tm_sec = static_cast<uInt>(time.second());
    } else {
        zipInfo.tmz_date.tm_year = 1980;
        zipInfo.tmz_date.tm_mday = 1;
    }
    return zipInfo;
}

// Copies one file into the archive; false when it could not be read or written.
bool AddFile(zipFile zip, const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return false;
    const QFileInfo info(path);
    const zip_fileinfo zipInfo = ZipInfoFor(info);
    const QByteArray name = info.fileName().toUtf8();
    // The entry is stored under its file name alone in UTF-8, deflated at the default level. The
    // final 1 turns on ZIP64 for large files.
    if (zipOpenNewFileInZip64(zip, name.constData(), &zipInfo, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                              Z_DEFAULT_COMPRESSION, 1) != ZIP_OK) {
        return false;
    }
    bool ok = true;
    while (ok && !file.atEnd()) {
        const QByteArray chunk = file.read(64 * 1024);
        // An empty read before end of file counts as a read failure.
        if (chunk.isEmpty()) {
            ok = file.atEnd();
            break;
        }
        ok = zipWriteInFileInZip(zip, chunk.constData(), static_cast<unsigned>(chunk.size())) == ZIP_OK;
    }
    // The entry is closed even after a failed write. The result is false if either the copy or the
    // close failed.
    return zipCloseFileInZip(zip) == ZIP_OK && ok;
}

}  // namespace

QString ReportArchivePath(const QString& folder, const QString& programPath) {
    // completeBaseName drops only the last suffix: folder "/tmp" and program
    // "/opt/korvix/korvix.bin" give "/tmp/korvix.zip".
    return folder + u'/' + QFileInfo(programPath).completeBaseName() + QStringLiteral(".zip");
}

int PackReportArchive(const std::vector<ReportFileEntry>& entries, const QString& archivePath) {
    // A new file, never written through whatever is at the path now.
    QFile::remove(archivePath);
    const QByteArray nativePath = QFile::encodeName(archivePath);
    zipFile zip = zipOpen64(nativePath.constData(), APPEND_STATUS_CREATE);
    // When the archive cannot be created, nothing was made and 0 is returned.
    if (!zip) return 0;
    int added = 0;
    for (const ReportFileEntry& entry : entries) {
        // Only entries with send 1 go in; 0 and -1 are skipped.
        if (entry.send != 1 || !QFileInfo(entry.path).isFile()) continue;  // vanished since listing: skipped
        // A file that fails to add is not counted, but packing goes on with the rest.
        if (AddFile(zip, entry.path)) ++added;
    }
    // A failed close removes the partial file. When the close succeeds with no file added, an
    // archive with no entries remains and 0 is returned.
    if (zipClose(zip, nullptr) != ZIP_OK) {
        QFile::remove(archivePath);
        return 0;
    }
    return added;
}

}  // namespace korvix::ui
