// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/crash/FilePreview.h"

#include <QFile>

namespace korvix::ui {

QString HexDumpText(const QByteArray& bytes) {
    QString text;
    const qsizetype total = bytes.size();
    // Reserves about 80 characters per 16-byte line: the offset, four words, up to 16 characters
    // and the line end.
    text.reserve((total / 16 + 1) * 80);
    for (qsizetype offset = 0; offset < total; offset += 16) {
        const qsizetype count = std::min<qsizetype>(16, total - offset);
        // The array is zero-filled, so the missing bytes of a short last line read as 0 in the
        // words.
        uint8_t line[16] = {};
        for (qsizetype i = 0; i < count; ++i) line[i] = static_cast<uint8_t>(bytes[offset + i]);
        text += QStringLiteral("0x%1: ").arg(static_cast<qulonglong>(offset), 8, 16, QLatin1Char('0'));
        for (int word = 0; word < 4; ++word) {
            // Words are read little-endian: bytes 01 02 03 04 print as "04030201".
            const uint32_t value = static_cast<uint32_t>(line[word * 4]) | static_cast<uint32_t>(line[word * 4 + 1]) << 8 |
                                   static_cast<uint32_t>(line[word * 4 + 2]) << 16 |
                                   static_cast<uint32_t>(line[word * 4 + 3]) << 24;
            text += QStringLiteral("%1 ").arg(value, 8, 16, QLatin1Char('0'));
        }
        for (qsizetype i = 0; i < count; ++i) {
            const uint8_t byte = line[i];
            text += (byte < 32 || byte == 127) ? QChar(u'.') : QChar(byte);  // high bytes as Latin-1
        }
        text += QStringLiteral("\r\n");
    }
    return text;
}

bool LooksLikeText(const QByteArray& bytes) {
    qsizetype control = 0;
    for (const char c : bytes) {
        const auto byte = static_cast<uint8_t>(c);
        if (byte == 0) return false;
        const bool allowed = byte == '\t' || byte == '\n' || byte == '\r' || byte == '\f' || byte == 0x1B;
        if ((byte < 32 && !allowed) || byte == 127) ++control;
    }
    // Allows at most one control byte in twenty: 100 bytes with 5 pass, with 6 fail. Any NUL fails
    // at once, and empty input passes since 0 <= 0.
    return control * 20 <= bytes.size();
}

QString PreviewText(const QByteArray& bytes) {
    return LooksLikeText(bytes) ? QString::fromUtf8(bytes) : HexDumpText(bytes);
}

bool ReadPreviewBytes(const QString& path, QByteArray& bytes) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return false;
    // Reads at most kPreviewBytes, so a longer file is previewed only from its start.
    bytes = file.read(kPreviewBytes);
    return true;
}

}  // namespace korvix::ui
