// SPDX-License-Identifier: GPL-3.0-or-later
// What the report contents dialog shows for one file: its text, or a hex
// dump when the bytes are not text.
#pragma once

#include <QByteArray>
#include <QString>

namespace korvix::ui {

/// The most bytes a preview reads from a file.
inline constexpr qint64 kPreviewBytes = 65536;

/// One line per 16 bytes, each "0x%08x: " with the offset, the four 32-bit
/// little-endian words as "%08x " and the bytes as characters (bytes below
/// 32 and 127 as "."), ending "\r\n". In a short last line the missing bytes
/// count as 0 in the words and are not shown as characters.
[[nodiscard]] QString HexDumpText(const QByteArray& bytes);

/// True for bytes that read as text: no NUL, and no control bytes other than
/// tab, line feed, carriage return, form feed and escape in more than one in
/// twenty bytes. Empty input is text.
[[nodiscard]] bool LooksLikeText(const QByteArray& bytes);

/// The preview of `bytes`: the text itself (as UTF-8, the locale's encoding
/// on Linux) or its hex dump.
[[nodiscard]] QString PreviewText(const QByteArray& bytes);

/// Reads at most kPreviewBytes of `path`; false when it cannot be opened.
bool ReadPreviewBytes(const QString& path, QByteArray& bytes);

}  // namespace korvix::ui
