// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/pages/FileBrowserPage.h"

#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QSplitter>
#include <QStyle>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeWidgetItemIterator>
#include <vector>

#include "fs/tree/FileNode.h"
#include "fs/tree/FileProperties.h"
#include "fs/tree/FileSystemNode.h"
#include "fs/tree/FileSystemType.h"
#include "recover/DestinationChecks.h"
#include "settings/ScanSettings.h"
#include "ui/models/FileListModel.h"
#include "ui/models/SizeText.h"
#include "ui/pages/DRToolbar.h"
#include "ui/pages/PageCommands.h"
#include "ui/pages/RecModeController.h"
#include "ui/progress/RecoveringDialog.h"
#include "ui/progress/SaveFilesDialog.h"
#include "ui/text/Fonts.h"
#include "ui/text/MessageBoxes.h"
#include "ui/text/ResourceManager.h"
#include "ui/text/Strings.h"
#include "ui/text/TextFormat.h"
#include "ui/widgets/CDiskListCtrl.h"
#include "ui/widgets/CStateTreeCtrl.h"
#include "ui/widgets/IconStrip.h"
#include "ui/widgets/ListNotify.h"

namespace korvix::ui {
namespace {

constexpr int kNodeRole = Qt::UserRole + 1;
constexpr int kTreeWidth = 165;
constexpr int kBandHeight = 25;
constexpr int kFileMenu = 149;

CFileNode* NodeOf(const QTreeWidgetItem* item) {
    return item ? static_cast<CFileNode*>(item->data(0, kNodeRole).value<void*>()) : nullptr;
}

QString NodeName(const CFileNode& node) {
    const IFileProperties* properties = node.GetProperties();
    if (!properties || !properties->GetName()) return {};
    return QString::fromUtf16(properties->GetName(), properties->GetNameLength());
}

// The name, and the volume label of a file-system node after it.
QString ItemText(const CFileNode& node) {
    QString text = NodeName(node);
    if (node.IsFileSystemNode() == 1) {
        const char16_t* label = static_cast<const CFileSystemNode&>(node).GetVolumeLabel();
        if (label && *label) text += QStringLiteral(" (") + QString::fromUtf16(label) + u')';
    }
    return text;
}

bool IsFolder(const CFileNode& node) {
    const IFileProperties* properties = node.GetProperties();
    return properties && properties->IsDirectory();
}

// 1 + the list's check state: 1 unchecked, 2 checked, 3 partly checked.
int StateImageOf(const CFileNode& node) {
    const IFileProperties* properties = node.GetProperties();
    if (!properties) return 1;
    switch (properties->GetCheckState()) {
        case kChecked: return 1 + kCheckOn;
        case kPartlyChecked: return 1 + kCheckPartly;
        default: return 1 + kCheckOff;
    }
}

// A tree of partitions (or of the RAW files) under a root lists them as its
// first level; a single volume's tree shows the volume itself, so that the
// files at its top can be listed too.
bool ListsVolumesOnly(const CFileNode& root) {
    if (!root.GetFirstChild()) return false;
    for (const CFileNode* child = root.GetFirstChild(); child; child = child->GetNextSibling())
        if (child->IsFileSystemNode() != 1) return false;
    return true;
}

CFileNode* ParentFolder(const CFileNode* node) { return node ? node->GetParent() : nullptr; }

CDRFileBrowserPage::SingleFileTarget& SingleTarget() {
    static CDRFileBrowserPage::SingleFileTarget target;
    return target;
}

}  // namespace

// The white band under the tabs: the legend at the left, the totals at the
// right, elided at their end when the page is narrow.
class CTotalsBand final : public QWidget {
public:
    explicit CTotalsBand(QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("totalsBand"));
        setFont(DesignFont(12));
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(6, 0, 6, 0);
        layout->setSpacing(10);
        const IconStrip overlays(QStringLiteral("ADDITIVESTATE.PNG"));
        const QIcon folder = style()->standardIcon(QStyle::SP_DirIcon);
        struct Item {
            int label, tip, overlay;
            QRgb colour;
        };
        const Item items[] = {{218, 219, 0, 0}, {220, 221, 1, 0}, {222, 223, 2, 0},
                              {224, 225, -1, 0xFF0000FF}, {226, 227, -1, 0xFF00A000}, {706, 707, -1, 0xFFC00000}};
        for (const Item& item : items) {
            auto* icon = new QLabel(this);
            QPixmap pixmap(16, 16);
            pixmap.fill(Qt::transparent);
            {
                QPainter painter(&pixmap);
                if (item.overlay >= 0) {
                    folder.paint(&painter, pixmap.rect());
                    overlays.Draw(painter, pixmap.rect(), item.overlay);
                } else {
                    painter.setPen(QColor::fromRgb(item.colour));
                    painter.setFont(DesignFont(12, true));
                    painter.drawText(pixmap.rect(), Qt::AlignCenter, QStringLiteral("A"));
                }
            }
            icon->setPixmap(pixmap);
            auto* text = new QLabel(LoadString(item.label), this);
            icon->setToolTip(LoadString(item.tip));
            text->setToolTip(LoadString(item.tip));
            auto* pair = new QHBoxLayout;
            pair->setSpacing(3);
            pair->addWidget(icon);
            pair->addWidget(text);
            layout->addLayout(pair);
        }
        m_totals = new QLabel(this);
        m_totals->setObjectName(QStringLiteral("totalsText"));
        m_totals->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        m_totals->setMinimumWidth(40);
        m_totals->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        layout->addWidget(m_totals, 1);
    }

    void SetTotals(const QString& total, const QString& selected) {
        m_text = total + selected;
        Elide();
    }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), Qt::white); }
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        Elide();
    }

private:
    void Elide() {
        m_totals->setText(m_totals->fontMetrics().elidedText(m_text, Qt::ElideRight, std::max(m_totals->width(), 40)));
        m_totals->setToolTip(m_text);
    }

    QLabel* m_totals;
    QString m_text;
};

CDRFileBrowserPage::CDRFileBrowserPage(CDRRecModeController& controller, FileSystemTreePtr tree, IStorageDev& device,
                                       DriveList& drives, const TreeOrigin& origin,
                                       std::unique_ptr<core::FullScanSession> keepAlive)
    : CBasePage(controller, 243, 255),
      m_keepAlive(std::move(keepAlive)),
      m_tree(std::move(tree)),
      m_device(device),
      m_drives(drives),
      m_splitter(new QSplitter(Qt::Horizontal, this)),
      m_treeView(new CStateTreeCtrl(m_splitter)),
      m_tabs(new QTabWidget(m_splitter)),
      m_list(new CDiskListCtrl(m_tabs, nullptr)),
      m_band(new CTotalsBand(this)) {
    setObjectName(QStringLiteral("fileBrowserPage"));
    Buttons().Next()->setText(LoadString(254));
    m_files = CountFolderTotals(m_tree.get()).files;
    m_command = RecoverCommand(origin, GetScanSettings());

    // Searching, finding and thumbnails come with their own steps.
    Toolbar().AddButton(kCmdSearchFiles, 244, 245, style()->standardIcon(QStyle::SP_FileDialogContentsView))->setEnabled(false);
    Toolbar().AddButton(kCmdFindFile, 246, 247, style()->standardIcon(QStyle::SP_FileDialogInfoView))->setEnabled(false);
    Toolbar().AddButton(kCmdThumbnail, 248, 249, style()->standardIcon(QStyle::SP_FileDialogListView), true)->setEnabled(false);
    Toolbar().AddButton(kCmdUp, 351, 250, style()->standardIcon(QStyle::SP_FileDialogToParent));
    Toolbar().AddButton(kCmdSelectAll, 352, 251, style()->standardIcon(QStyle::SP_DialogApplyButton));
    Toolbar().AddButton(kCmdDeselectAll, 353, 252, style()->standardIcon(QStyle::SP_DialogResetButton));

    m_treeView->setObjectName(QStringLiteral("folderTree"));
    m_tabs->setObjectName(QStringLiteral("fileTabs"));
    m_list->setObjectName(QStringLiteral("fileList"));
    m_list->SetControlId(kFilesListId);
    m_list->SetCheckBoxes(true);
    m_list->SetFoldersFirst(true);
    m_list->SetAllowSort(true);
    m_list->AddColumn(LoadString(236), kColumnText, 200);
    m_list->AddColumn(LoadString(237), kColumnSize, 68);
    m_list->AddColumn(LoadString(238), kColumnText, 114);
    m_list->AddColumn(LoadString(239), kColumnTime, 122);
    m_list->AddColumn(LoadString(240), kColumnCustom, 75, FileCountCustomType::Shared());
    m_list->AddColumn(LoadString(241), kColumnTime, 120);
    m_list->AddColumn(LoadString(242), kColumnTime, 120);
    m_list->AddColumn(LoadString(705), kColumnText, 130);
    m_list->SetColumnVisible(5, false);
    m_list->SetColumnVisible(6, false);
    m_list->SortBy(0, true);
    m_tabs->addTab(m_list, LoadString(253));
    m_splitter->setChildrenCollapsible(false);
    m_splitter->setStretchFactor(0, 0);
    m_splitter->setStretchFactor(1, 1);
    m_splitter->setSizes({kTreeWidth, 600});
    m_band->setToolTip(m_command);
    setFocusProxy(m_treeView);

    connect(m_list, &CDiskListCtrl::Notify, this, [this](int message, int, int row) { OnListNotify(message, row); });
    connect(m_treeView, &CStateTreeCtrl::Notify, this, [this](int code, QTreeWidgetItem* item) {
        if (code == CStateTreeCtrl::kStateClicked) Toggle(NodeOf(item));
    });
    connect(m_treeView, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) { ShowFolder(item); });
    connect(m_treeView, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* item) {
        if (item->parent()) item->setIcon(0, style()->standardIcon(QStyle::SP_DirOpenIcon));
    });
    connect(m_treeView, &QTreeWidget::itemCollapsed, this, [this](QTreeWidgetItem* item) {
        if (item->parent()) item->setIcon(0, style()->standardIcon(QStyle::SP_DirClosedIcon));
    });

    QString rootName = origin.rootName;
    if (rootName.isEmpty()) rootName = ItemText(*m_tree);
    if (rootName.isEmpty()) rootName = LoadString(209);
    FillTree(rootName);
    if (QTreeWidgetItem* first = m_treeView->topLevelItem(0)) {
        first->setExpanded(true);
        m_treeView->setCurrentItem(first);
    }
    RefreshChecks();
}

CDRFileBrowserPage::~CDRFileBrowserPage() {
    // The views point into the tree and the model: they go first.
    delete m_splitter;
    m_model.reset();
}

void CDRFileBrowserPage::FillTree(const QString& rootName) {
    const QIcon drive = style()->standardIcon(QStyle::SP_DriveHDIcon);
    const QIcon folder = style()->standardIcon(QStyle::SP_DirClosedIcon);
    const auto makeItem = [&](QTreeWidgetItem* parent, CFileNode* node, const QString& text) {
        auto* item = parent ? new QTreeWidgetItem(parent, {text}) : new QTreeWidgetItem(m_treeView, {text});
        item->setData(0, kNodeRole, QVariant::fromValue(static_cast<void*>(node)));
        item->setIcon(0, parent ? folder : drive);
        if (const IFileProperties* p = node->GetProperties(); p && (p->GetState() & 0x01))
            item->setForeground(0, QColor(0x80, 0x80, 0x80));
        return item;
    };
    // Folders only, in child order; with an explicit stack, as a damaged
    // disk may nest deeper than the call stack allows.
    std::vector<std::pair<QTreeWidgetItem*, CFileNode*>> pending;
    if (ListsVolumesOnly(*m_tree)) {
        for (CFileNode* child = m_tree->GetFirstChild(); child; child = child->GetNextSibling())
            if (IsFolder(*child)) pending.emplace_back(makeItem(nullptr, child, ItemText(*child)), child);
    } else {
        pending.emplace_back(makeItem(nullptr, m_tree.get(), rootName), m_tree.get());
    }
    // Children are inserted in order; the stack keeps each level's order.
    for (size_t next = 0; next < pending.size(); ++next) {
        auto [item, node] = pending[next];
        for (CFileNode* child = node->GetFirstChild(); child; child = child->GetNextSibling())
            if (IsFolder(*child)) pending.emplace_back(makeItem(item, child, ItemText(*child)), child);
    }
}

CFileNode* CDRFileBrowserPage::CurrentFolder() const { return NodeOf(m_treeView->currentItem()); }

QTreeWidgetItem* CDRFileBrowserPage::ItemOf(const CFileNode* folder) const {
    for (QTreeWidgetItemIterator it(m_treeView); *it; ++it)
        if (NodeOf(*it) == folder) return *it;
    return nullptr;
}

void CDRFileBrowserPage::ShowFolder(QTreeWidgetItem* item) {
    // Models are replaced, never edited: the list forgets the old one first.
    auto model = std::make_unique<FileListModel>(NodeOf(item));
    model->SetCheckChangedHandler([this] { RefreshChecks(); });
    if (!m_conditions) m_conditions = std::make_shared<core::CFileConditions>(&m_device);
    model->SetConditions(m_conditions);
    m_list->SetModel(model.get());
    m_model = std::move(model);
}

void CDRFileBrowserPage::Toggle(CFileNode* node) {
    if (!node || !node->GetProperties()) return;
    m_tree->SetCheckState(node, false, kToggle);
    RefreshChecks();
}

void CDRFileBrowserPage::RefreshChecks() {
    for (QTreeWidgetItemIterator it(m_treeView); *it; ++it)
        if (const CFileNode* node = NodeOf(*it)) CStateTreeCtrl::SetStateImage(*it, StateImageOf(*node));
    m_list->Refresh();
    m_band->SetTotals(TotalText(), SelectedText());
}

QString CDRFileBrowserPage::TotalText() const {
    FileSelectionStats stats;
    m_tree->GetSelectionStats(stats);
    return ReorderMarkers(FillText(LoadString(327), {SizeText(stats.totalSize), QString::number(stats.files)}));
}

QString CDRFileBrowserPage::SelectedText() const {
    FileSelectionStats stats;
    m_tree->GetSelectionStats(stats);
    return ReorderMarkers(FillText(LoadString(348), {SizeText(stats.checkedSize), QString::number(stats.checkedFiles)}));
}

void CDRFileBrowserPage::SetFolderChecked(bool checked) {
    if (!m_model || m_model->GetRowCount() == 0) return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    if (CFileNode* folder = ParentFolder(m_model->GetNode(0)))
        m_tree->SetCheckState(folder, false, checked ? kChecked : kUnchecked);
    RefreshChecks();
    QApplication::restoreOverrideCursor();
}

void CDRFileBrowserPage::Up() {
    QTreeWidgetItem* item = m_treeView->currentItem();
    if (item && item->parent()) m_treeView->setCurrentItem(item->parent());
}

void CDRFileBrowserPage::OnListNotify(int message, int row) {
    switch (message) {
        case kListDoubleClick:
        case kListEnter: {
            CFileNode* node = m_model ? m_model->GetNode(row) : nullptr;
            if (!node || !IsFolder(*node)) return;  // a file's preview comes with the preview step
            QTreeWidgetItem* current = m_treeView->currentItem();
            for (int i = 0; current && i < current->childCount(); ++i)
                if (NodeOf(current->child(i)) == node) {
                    current->setExpanded(true);
                    m_treeView->setCurrentItem(current->child(i));
                    return;
                }
            return;
        }
        case kListBackspace: Up(); return;
        case kListRightClick: {
            if (std::unique_ptr<QMenu> menu = FileMenu(row)) menu->exec(QCursor::pos());
            return;
        }
        default: return;
    }
}

std::unique_ptr<QMenu> CDRFileBrowserPage::FileMenu(int row) {
    CFileNode* node = m_model ? m_model->GetNode(row) : nullptr;
    if (!node || IsFolder(*node)) return nullptr;
    auto menu = std::make_unique<QMenu>(this);
    menu->setObjectName(QStringLiteral("fileMenu"));
    QAction* recover = menu->addAction(MenuText(kFileMenu, kCmdRecoverFile, QStringLiteral("Recover file")));
    recover->setData(kCmdRecoverFile);
    connect(recover, &QAction::triggered, this, [this, row] { RecoverFile(row); });
    QAction* preview = menu->addAction(MenuText(kFileMenu, kCmdPreviewFile, QStringLiteral("Preview file")));
    preview->setData(kCmdPreviewFile);
    preview->setEnabled(false);  // the preview comes with its own step
    return menu;
}

void CDRFileBrowserPage::SetSingleFileTarget(SingleFileTarget target) { SingleTarget() = std::move(target); }

void CDRFileBrowserPage::RecoverFile(int row) {
    CFileNode* node = m_model ? m_model->GetNode(row) : nullptr;
    if (!node || IsFolder(*node)) return;
    const QString name = NodeName(*node);
    QString target = SingleTarget() ? SingleTarget()(this, name)
                                    : QFileDialog::getSaveFileName(this, LoadString(195), QDir::home().filePath(name),
                                                                   {}, nullptr, QFileDialog::DontConfirmOverwrite);
    if (target.isEmpty()) return;
    // Nothing is overwritten: an existing name gets a number.
    const QFileInfo chosen(target);
    for (int n = 2; QFileInfo::exists(target); ++n)
        target = chosen.dir().filePath(chosen.completeBaseName() + QStringLiteral(" (%1)").arg(n) +
                                       (chosen.suffix().isEmpty() ? QString() : u'.' + chosen.suffix()));
    const std::string folder = QFileInfo(target).absolutePath().toStdString();
    const uint64_t size = node->GetProperties()->GetSize();
    // The destination checks for one file, in their order.
    const bool onSource = IsDestinationOnSource(folder, &m_device);
    if (const int code = CheckDestinationPath(folder, !onSource); code != kDestOk) {
        const QString text = LoadString(DestinationCodeStringId(code));
        ShowMessage(this, MessageKind::Warning, text.isEmpty() ? QString::fromStdString(DestinationCodeMessage(code)) : text);
        return;
    }
    if (onSource && !ShowMessage(this, MessageKind::Question, LoadString(kStringOnSource))) return;
    if (size >= (uint64_t{4} << 30) && DestinationFileSystemType(folder) == kFsFat32) {
        ShowMessage(this, MessageKind::Warning, kStringLargeFileToFat);
        return;
    }
    if (DestinationFreeBytes(folder) < size) {
        ShowMessage(this, MessageKind::Warning, kStringNoSpace);
        return;
    }
    CRBClickRecoverFileDlg dialog(Controller().Frame());
    const SingleFileOutcome outcome = dialog.Run(m_device, *node, target.toStdString());
    if (outcome == SingleFileOutcome::Cancelled) {
        QFile::remove(target);
        return;
    }
    if (outcome == SingleFileOutcome::Saved) ShowMessage(this, MessageKind::Information, 329);
}

void CDRFileBrowserPage::OnCommand(int command) {
    switch (command) {
        case kCmdUp: Up(); return;
        case kCmdSelectAll: SetFolderChecked(true); return;
        case kCmdDeselectAll: SetFolderChecked(false); return;
        default: CBasePage::OnCommand(command); return;
    }
}

void CDRFileBrowserPage::OnNext() {
    FileSelectionStats stats;
    m_tree->GetSelectionStats(stats);
    if (stats.checkedFiles == 0) {
        ShowMessage(this, MessageKind::Information, 229);
        return;
    }
    CSelPathSaveFilesDlg dialog(Controller().Frame(), m_device, *m_tree);
    dialog.exec();
    RefreshChecks();
}

bool CDRFileBrowserPage::CanLeave() {
    if (m_files == 0) return true;
    return ShowMessage(this, MessageKind::Question, 190);
}

void CDRFileBrowserPage::LayoutContent(const QRect& area) {
    m_splitter->setGeometry(area.left(), area.top(), area.width(), area.height() - kBandHeight);
    m_band->setGeometry(area.left(), area.bottom() - kBandHeight + 1, area.width(), kBandHeight);
}

CPartitionFileBrowserPage::CPartitionFileBrowserPage(CDRRecModeController& controller, FileSystemTreePtr tree,
                                                     IStorageDev& device, DriveList& drives, const TreeOrigin& origin,
                                                     std::unique_ptr<core::FullScanSession> keepAlive)
    : CDRFileBrowserPage(controller, std::move(tree), device, drives, origin, std::move(keepAlive)) {}

}  // namespace korvix::ui
