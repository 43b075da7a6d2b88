// SPDX-License-Identifier: GPL-3.0-or-later
// The picture view of a preview: the decoded picture at its natural size,
// with scroll bars when it is larger than the view, or string 317 when the
// file is no picture.
#pragma once

#include <QImage>
#include <QScrollArea>

class QLabel;

namespace korvix::ui {

class CImageWindow final : public QScrollArea {
    Q_OBJECT
public:
    explicit CImageWindow(QWidget* parent = nullptr);
    /// Decodes `path`; false (and the text shown) when it is no picture.
    bool Load(const QString& path);
    [[nodiscard]] const QImage& Picture() const { return m_picture; }
    /// What the view shows instead of a picture; empty when it shows one.
    [[nodiscard]] QString Text() const;

private:
    QImage m_picture;
    QLabel* m_label;
};

}  // namespace korvix::ui
