// SPDX-License-Identifier: GPL-3.0-or-later
// Previewing one found file: the checks that refuse it, the copy into a
// temporary file under "Loading...", the preview window, and the copy
// deleted again whatever happened.
#pragma once

#include "fs/tree/FileNode.h"
#include "storage/IStorageDev.h"

class QWidget;

namespace korvix::ui {

/// Files larger than this are not previewed (80 MiB).
inline constexpr uint64_t kMaxPreviewBytes = 83'886'080;

/// The string id of the message that refuses a preview of `node` (231 no
/// data, 232 a folder, 233 encrypted, 234 too big), 0 when it may be
/// previewed.
[[nodiscard]] int PreviewRefusal(const CFileNode* node);

/// Previews `node` of `device` over `owner`: a refusal's message, or the
/// loading dialog and then the preview window, both modal. True when the
/// preview window was shown.
bool PreviewFile(QWidget* owner, IStorageDev& device, const CFileNode* node);

}  // namespace korvix::ui
