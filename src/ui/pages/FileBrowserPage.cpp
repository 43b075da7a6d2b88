// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/pages/FileBrowserPage.h"

#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QTreeWidget>

#include "fs/tree/FileNode.h"
#include "fs/tree/FileProperties.h"
#include "fs/tree/FileSystemNode.h"
#include "fs/tree/SaturatingSize.h"
#include "settings/ScanSettings.h"
#include "ui/models/SizeText.h"
#include "ui/text/Fonts.h"
#include "ui/text/MessageBoxes.h"
#include "ui/text/Strings.h"

namespace korvix::ui {
namespace {

constexpr int kNodeRole = Qt::UserRole + 1;
constexpr uint8_t kStateDeleted = 0x01;

QString NodeName(const CFileNode& node) {
    const IFileProperties* properties = node.GetProperties();
    if (!properties || !properties->GetName())
        return {};
    return QString::fromUtf16(properties->GetName(), properties->GetNameLength());
}

struct Totals {
    uint64_t files = 0;
    uint64_t folders = 0;
    uint64_t bytes = 0;
};

// Iterative: a damaged disk can nest folders deeper than the stack allows.
Totals Count(const CFileNode& root) {
    Totals totals;
    std::vector<const CFileNode*> pending{&root};
    while (!pending.empty()) {
        const CFileNode* node = pending.back();
        pending.pop_back();
        for (const CFileNode* child = node->GetFirstChild(); child; child = child->GetNextSibling()) {
            const IFileProperties* properties = child->GetProperties();
            if (properties && properties->IsDirectory()) {
                ++totals.folders;
            } else if (properties) {
                ++totals.files;
                totals.bytes = SaturatingAdd(totals.bytes, properties->GetSize());
            }
            if (child->GetFirstChild())
                pending.push_back(child);
        }
    }
    return totals;
}

}  // namespace

CDRFileBrowserPage::CDRFileBrowserPage(CDRRecModeController& controller, FileSystemTreePtr tree, IStorageDev& device,
                                       DriveList& drives, const TreeOrigin& origin,
                                       std::unique_ptr<core::FullScanSession> keepAlive)
    : CBasePage(controller, 384, 255),
      m_keepAlive(std::move(keepAlive)),
      m_tree(std::move(tree)),
      m_device(device),
      m_drives(drives),
      m_summary(new QLabel(this)),
      m_view(new QTreeWidget(this)) {
    setObjectName(QStringLiteral("fileBrowserPage"));
    Buttons().Next()->setText(LoadString(254));
    Buttons().Next()->setEnabled(false);

    const Totals totals = Count(*m_tree);
    m_files = totals.files;
    m_summary->setWordWrap(true);
    m_summary->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_summary->setFont(DesignFont(12));
    // The command for exactly this tree; FOLDER is the user's to fill in.
    m_command = RecoverCommand(origin, GetScanSettings());
    m_summary->setText(LoadString(385).arg(totals.files).arg(totals.folders).arg(SizeText(totals.bytes)) +
                       QStringLiteral("\n    ") + m_command);

    m_view->setObjectName(QStringLiteral("fileTree"));
    m_view->setHeaderLabels({LoadString(236), LoadString(237)});
    m_view->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    m_view->header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    m_view->header()->setStretchLastSection(false);
    m_view->setUniformRowHeights(true);
    setFocusProxy(m_view);
    // The root by the name the user chose it by, else the tree's own.
    QString rootName = origin.rootName;
    if (rootName.isEmpty()) rootName = NodeName(*m_tree);
    if (rootName.isEmpty()) rootName = LoadString(209);
    auto* top = new QTreeWidgetItem(m_view, {rootName});
    top->setIcon(0, style()->standardIcon(QStyle::SP_DriveHDIcon));
    AddChildren(top, *m_tree);
    top->setExpanded(true);
    // Folders are filled when first opened: a large volume lists at once.
    connect(m_view, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* item) {
        if (item->childCount() == 1 && item->child(0)->data(0, kNodeRole).isNull()) {
            delete item->takeChild(0);
            AddChildren(item, *static_cast<const CFileNode*>(item->data(0, kNodeRole).value<void*>()));
        }
    });
}

CDRFileBrowserPage::~CDRFileBrowserPage() { delete m_view; }

void CDRFileBrowserPage::AddChildren(QTreeWidgetItem* item, const CFileNode& folder) {
    item->setData(0, kNodeRole, QVariant::fromValue(static_cast<void*>(const_cast<CFileNode*>(&folder))));
    for (const CFileNode* child = folder.GetFirstChild(); child; child = child->GetNextSibling()) {
        const IFileProperties* properties = child->GetProperties();
        if (!properties)
            continue;
        const bool folderNode = properties->IsDirectory();
        auto* row = new QTreeWidgetItem(item, {NodeName(*child), folderNode ? QString() : SizeText(properties->GetSize())});
        row->setIcon(0, style()->standardIcon(folderNode ? QStyle::SP_DirIcon : QStyle::SP_FileIcon));
        row->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
        if (properties->GetState() & kStateDeleted)
            for (int column = 0; column < 2; ++column)
                row->setForeground(column, QColor(0x80, 0x80, 0x80));
        if (child->GetFirstChild()) {
            row->setData(0, kNodeRole, QVariant::fromValue(static_cast<void*>(const_cast<CFileNode*>(child))));
            new QTreeWidgetItem(row);  // a placeholder until the folder is opened
        }
    }
}

bool CDRFileBrowserPage::CanLeave() {
    if (m_files == 0)
        return true;
    return ShowMessage(this, MessageKind::Question, 190);
}

void CDRFileBrowserPage::LayoutContent(const QRect& area) {
    const int summaryHeight = 44;
    m_summary->setGeometry(area.left() + 2, area.top(), area.width() - 4, summaryHeight);
    m_view->setGeometry(area.left(), area.top() + summaryHeight + 4, area.width(), area.height() - summaryHeight - 4);
}

CPartitionFileBrowserPage::CPartitionFileBrowserPage(CDRRecModeController& controller, FileSystemTreePtr tree,
                                                     IStorageDev& device, DriveList& drives, const TreeOrigin& origin,
                                                     std::unique_ptr<core::FullScanSession> keepAlive)
    : CDRFileBrowserPage(controller, std::move(tree), device, drives, origin, std::move(keepAlive)) {}

}  // namespace korvix::ui
