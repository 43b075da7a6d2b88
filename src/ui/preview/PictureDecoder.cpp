// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/preview/PictureDecoder.h"

#include <QImageReader>

namespace korvix::ui {

// Decodes pictures with Qt's image readers, choosing the format from the content rather than the
// file name, and returns ARGB32 images or null. DecodeThumbnail asks the reader for a reduced size
// when the natural size is known. It then scales down any result still larger than the box, using
// FitInto, which never enlarges and keeps at least one pixel per side.
QImage DecodePicture(const QString& path) {
    QImageReader reader(path);
    reader.setDecideFormatFromContent(true);
    QImage image = reader.read();
    if (image.isNull() || image.width() <= 0 || image.height() <= 0) return {};
    return image.convertToFormat(QImage::Format_ARGB32);
}

QSize FitInto(QSize size, QSize box) {
    if (size.width() <= box.width() && size.height() <= box.height()) return size;
    QSize fitted = size.scaled(box, Qt::KeepAspectRatio);
    return fitted.expandedTo(QSize(1, 1));
}

QImage DecodeThumbnail(const QString& path, QSize box) {
    QImageReader reader(path);
    reader.setDecideFormatFromContent(true);
    const QSize natural = reader.size();
    if (natural.isValid() && !natural.isEmpty()) reader.setScaledSize(FitInto(natural, box));
    QImage image = reader.read();
    if (image.isNull() || image.width() <= 0 || image.height() <= 0) return {};
    if (image.width() > box.width() || image.height() > box.height())
        image = image.scaled(FitInto(image.size(), box), Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return image.convertToFormat(QImage::Format_ARGB32);
}

}  // namespace korvix::ui
