// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/preview/DRFilePreviewDlg.h"

#include <QTabWidget>
#include <QVBoxLayout>

#include "ui/preview/CImageWindow.h"
#include "ui/preview/DRHexViewer.h"
#include "ui/preview/DRTextViewer.h"
#include "ui/text/ResourceManager.h"
#include "ui/text/Strings.h"

namespace korvix::ui {
namespace {

constexpr int kPreviewTemplate = 162;

}  // namespace

DRFilePreviewDlg::DRFilePreviewDlg(QWidget* parent, const QString& path, const QString& name)
    : QDialog(parent), m_tabs(new QTabWidget(this)), m_hex(new DRHexViewer(m_tabs)), m_image(new CImageWindow(m_tabs)) {
    setObjectName(QStringLiteral("filePreviewDialog"));
    setWindowTitle(LoadString(330) + name);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setWindowFlag(Qt::WindowMaximizeButtonHint, true);
    setSizeGripEnabled(true);
    m_tabs->setObjectName(QStringLiteral("previewTabs"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->addWidget(m_tabs);

    auto* text = new DRTextViewer(m_tabs);
    // The text tab appears only when the copy opens; otherwise its viewer is deleted and
    // TextViewer() stays null.
    if (text->Open(path)) {
        m_text = text;
        m_tabs->addTab(m_text, LoadString(258));
    } else {
        delete text;
    }
    (void)m_hex->Open(path);
    // The hex tab is added even when the open failed; with a size of 0 it shows only the header
    // row.
    m_tabs->addTab(m_hex, LoadString(259));
    const bool picture = m_image->Load(path);
    // The picture tab is added even when decoding failed; it then shows the text instead.
    m_tabs->addTab(m_image, LoadString(260));
    // The picture tab opens first when the picture decoded or when there is no text tab; a plain
    // text file opens on the text tab.
    m_tabs->setCurrentWidget(picture || !m_text ? static_cast<QWidget*>(m_image) : m_text);
    // The viewer of each shown tab takes keyboard focus, so the scroll keys work at once.
    connect(m_tabs, &QTabWidget::currentChanged, this, [this] {
        if (QWidget* shown = m_tabs->currentWidget()) shown->setFocus();
    });
    resize(760, 540);
}

}  // namespace korvix::ui
