// SPDX-License-Identifier: GPL-3.0-or-later
// Whether a recovered file's bytes hold together as the format its type
// promises: the structure that can be checked cheaply, front to end (JPEG
// markers up to EOI, PNG chunk CRCs, the GIF block chain to its trailer,
// ZIP central directory and local headers with every member's CRC-32, PDF
// header, %%EOF and a cross-reference that points at objects, consecutive
// MP3 frame headers, OLE sector chains). It cannot prove data intact where
// the format carries no check (a JPEG's entropy-coded data), only catch
// what breaks its structure.
#pragma once

#include <string_view>

#include "platform/ByteReader.h"

namespace korvix {

enum class ContentVerdict {
    NotChecked,  ///< no checker for this type
    Valid,
    Damaged,
};

/// "not checked", "valid", "damaged".
[[nodiscard]] const char* ContentVerdictName(ContentVerdict verdict);

/// The checker for a file named with `extension` (any case, no dot) and
/// whose bytes start as in `head`: chosen by the extension, or by the bytes'
/// own signature when the extension names no checked type. Null: none.
using ContentChecker = bool (*)(ByteSpan bytes);
[[nodiscard]] ContentChecker FindContentChecker(std::string_view extension, ByteSpan head);

/// Runs the checker FindContentChecker chooses over the whole file `bytes`.
[[nodiscard]] ContentVerdict CheckContent(std::string_view extension, ByteSpan bytes);

// Each checker: true when `bytes` (the whole file) is a well-formed file of
// its format. Bytes after the format's end must be zeros (slack of a cluster).
[[nodiscard]] bool CheckJpeg(ByteSpan bytes);
[[nodiscard]] bool CheckPng(ByteSpan bytes);
[[nodiscard]] bool CheckGif(ByteSpan bytes);
[[nodiscard]] bool CheckZip(ByteSpan bytes);
[[nodiscard]] bool CheckPdf(ByteSpan bytes);
[[nodiscard]] bool CheckMp3(ByteSpan bytes);
[[nodiscard]] bool CheckOle(ByteSpan bytes);

}  // namespace korvix
