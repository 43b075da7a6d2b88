// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/preview/CImageWindow.h"

#include <QLabel>
#include <QPixmap>

#include "ui/preview/PictureDecoder.h"
#include "ui/text/Strings.h"

namespace korvix::ui {

CImageWindow::CImageWindow(QWidget* parent) : QScrollArea(parent), m_label(new QLabel) {
    setObjectName(QStringLiteral("imageWindow"));
    m_label->setAlignment(Qt::AlignCenter);
    m_label->setBackgroundRole(QPalette::Base);
    setBackgroundRole(QPalette::Base);
    // The scroll area takes the label as its widget and owns it; while resizable, the label fills
    // the view, so its text is centred.
    setWidget(m_label);
    setWidgetResizable(true);
    setAlignment(Qt::AlignCenter);
    setFocusPolicy(Qt::StrongFocus);
}

bool CImageWindow::Load(const QString& path) {
    m_picture = DecodePicture(path);
    if (m_picture.isNull()) {
        // The old pixmap is cleared and resizing turned back on, so a text shown after a picture
        // is centred in the whole view; m_picture stays null.
        m_label->setPixmap({});
        m_label->setText(LoadString(317));
        setWidgetResizable(true);
        return false;
    }
    // Emptied so that Text() shows a picture is on view.
    m_label->setText({});
    m_label->setPixmap(QPixmap::fromImage(m_picture));
    // Natural size: the view scrolls when the picture is larger.
    setWidgetResizable(false);
    // Resizing is turned off before the label gets the picture's size; otherwise the area would
    // fit the label to the view again.
    m_label->resize(m_picture.size());
    return true;
}

QString CImageWindow::Text() const { return m_label->text(); }

}  // namespace korvix::ui
