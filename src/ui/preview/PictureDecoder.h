// SPDX-License-Identifier: GPL-3.0-or-later
// Pictures of previews and thumbnails, decoded by Qt's image readers (the
// format plugins add TIFF and WebP). Safe on any thread: QImage only.
#pragma once

#include <QImage>
#include <QSize>
#include <QString>

namespace korvix::ui {

/// The picture in `path` as 32-bit ARGB; null when it cannot be decoded or
/// has no width or height.
[[nodiscard]] QImage DecodePicture(const QString& path);

/// The picture in `path` fitted into `box` keeping its proportions (a
/// smaller picture keeps its size); null as above. Formats that can decode
/// at a reduced size (JPEG) are asked to.
[[nodiscard]] QImage DecodeThumbnail(const QString& path, QSize box);

/// `size` fitted into `box` keeping its proportions, never enlarged.
[[nodiscard]] QSize FitInto(QSize size, QSize box);

}  // namespace korvix::ui
