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
#include <QStackedWidget>
#include <QStyle>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeWidgetItemIterator>
#include <algorithm>
#include <vector>

#include "fs/tree/FileNode.h"
#include "fs/tree/FileProperties.h"
#include "fs/tree/FileSystemNode.h"
#include "fs/tree/FileSystemType.h"
#include "fs/tree/TreeOps.h"
#include "recover/DestinationChecks.h"
#include "settings/ScanSettings.h"
#include "ui/dialogs/SearchFileDlg.h"
#include "ui/models/FileListModel.h"
#include "ui/models/FileThumbnailModel.h"
#include "ui/models/SizeText.h"
#include "ui/pages/DRToolbar.h"
#include "ui/pages/PageCommands.h"
#include "ui/pages/RecModeController.h"
#include "ui/preview/FilePreview.h"
#include "ui/preview/ThumbThreadCache.h"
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

// The item data role that holds the raw CFileNode pointer of a tree item. The nodes belong to
// m_tree, not to the items.
constexpr int kNodeRole = Qt::UserRole + 1;
constexpr int kTreeWidth = 165;
constexpr int kBandHeight = 25;
constexpr int kFileMenu = 149;

// A null item yields a null node.
CFileNode* NodeOf(const QTreeWidgetItem* item) {
    return item ? static_cast<CFileNode*>(item->data(0, kNodeRole).value<void*>()) : nullptr;
}

QString NodeName(const CFileNode& node) {
    const IFileProperties* properties = node.GetProperties();
    // A node without properties or without a name gets an empty string.
    if (!properties || !properties->GetName()) return {};
    return QString::fromUtf16(properties->GetName(), properties->GetNameLength());
}

// The name, and the volume label of a file-system node after it.
QString ItemText(const CFileNode& node) {
    QString text = NodeName(node);
    if (node.IsFileSystemNode() == 1) {
        const char16_t* label = static_cast<const CFileSystemNode&>(node).GetVolumeLabel();
        // The label is appended in parentheses only when it is non-empty, giving "name (label)".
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
    // A root with no children returns false, so the tree shows the root itself as its one
    // top-level item.
    if (!root.GetFirstChild()) return false;
    for (const CFileNode* child = root.GetFirstChild(); child; child = child->GetNextSibling())
        if (child->IsFileSystemNode() != 1) return false;
    return true;
}

CFileNode* ParentFolder(const CFileNode* node) { return node ? node->GetParent() : nullptr; }

// The Files list's columns; the search results have the same.
void AddFileColumns(CDiskListCtrl& list) {
    list.SetCheckBoxes(true);
    list.SetFoldersFirst(true);
    list.SetAllowSort(true);
    list.AddColumn(LoadString(236), kColumnText, 200);
    list.AddColumn(LoadString(237), kColumnSize, 68);
    list.AddColumn(LoadString(238), kColumnText, 114);
    list.AddColumn(LoadString(239), kColumnTime, 122);
    list.AddColumn(LoadString(240), kColumnCustom, 75, FileCountCustomType::Shared());
    list.AddColumn(LoadString(241), kColumnTime, 120);
    list.AddColumn(LoadString(242), kColumnTime, 120);
    list.AddColumn(LoadString(705), kColumnText, 130);
    // The sixth and seventh columns (strings 241 and 242) start hidden, and the list starts sorted
    // by the first column.
    list.SetColumnVisible(5, false);
    list.SetColumnVisible(6, false);
    list.SortBy(0, true);
}

// This function-local static is shared by every browser page and is empty until
// SetSingleFileTarget fills it. While it is empty, RecoverNode asks through the save dialog.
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
        // The first three entries draw the folder icon with overlays 0 to 2 from the state strip.
        // The last three draw a coloured letter A instead.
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
            m_legendTexts.push_back(text);
        }
        m_totals = new QLabel(this);
        m_totals->setObjectName(QStringLiteral("totalsText"));
        m_totals->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        m_totals->setMinimumWidth(40);
        // The Ignored horizontal policy keeps a long totals text from widening the band; Elide
        // sets text that fits the room available.
        m_totals->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        layout->addWidget(m_totals, 1);
    }

    // The two texts are joined and elided again at once, so the band is up to date without waiting
    // for a resize.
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
    // The totals come first: when they would be cut short, the legend keeps
    // its marks and leaves its words to the tooltips (longer in most
    // languages than in English).
    void Elide() {
        constexpr int kMarkWidth = 16 + 10;  // a legend mark and the spacing after it
        int words = 0;
        for (const QLabel* text : m_legendTexts)
            words += text->sizeHint().width() + 3;
        const int marks = kMarkWidth * static_cast<int>(m_legendTexts.size()) + 12;
        const int needed = m_totals->fontMetrics().horizontalAdvance(m_text) + 4;
        // With six legend items, marks is 26 * 6 + 12 = 168. At width 600, with words 300 and
        // needed 200, 600 - 168 - 300 = 132 < 200, so the band goes compact and the totals get 432
        // pixels. At width 800 the words stay and the totals get 332.
        const bool compact = width() - marks - words < needed;
        for (QLabel* text : m_legendTexts)
            text->setVisible(!compact);
        // The totals always get at least 40 pixels, even when the band is narrower than the legend
        // marks.
        const int room = std::max(width() - marks - (compact ? 0 : words), 40);
        m_totals->setText(m_totals->fontMetrics().elidedText(m_text, Qt::ElideRight, room));
        m_totals->setToolTip(m_text);
    }

    QLabel* m_totals;
    std::vector<QLabel*> m_legendTexts;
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
    // The file count is taken once, when the page is built, and is only used by CanLeave.
    m_files = CountFolderTotals(m_tree.get()).files;
    m_command = RecoverCommand(origin, GetScanSettings());

    Toolbar().AddButton(kCmdSearchFiles, 244, 245, style()->standardIcon(QStyle::SP_FileDialogContentsView));
    Toolbar().AddButton(kCmdFindFile, 246, 247, style()->standardIcon(QStyle::SP_FileDialogInfoView));
    // Only the thumbnail button is checkable; OnTabChanged keeps its checked state in step with
    // the view shown in the current tab.
    Toolbar().AddButton(kCmdThumbnail, 248, 249, style()->standardIcon(QStyle::SP_FileDialogListView), true);
    Toolbar().AddButton(kCmdUp, 351, 250, style()->standardIcon(QStyle::SP_FileDialogToParent));
    Toolbar().AddButton(kCmdSelectAll, 352, 251, style()->standardIcon(QStyle::SP_DialogApplyButton));
    Toolbar().AddButton(kCmdDeselectAll, 353, 252, style()->standardIcon(QStyle::SP_DialogResetButton));

    m_treeView->setObjectName(QStringLiteral("folderTree"));
    m_tabs->setObjectName(QStringLiteral("fileTabs"));
    m_list->setObjectName(QStringLiteral("fileList"));
    m_list->SetControlId(kFilesListId);
    AddFileColumns(*m_list);
    // The Files tab is added first, so it is index 0, the only tab on which OnTabChanged enables
    // Up.
    m_tabs->addTab(WithThumbnails(m_list, kFilesThumbnailsId, [this](int message, int row) { OnListNotify(message, row); }),
                   LoadString(253));
    // Up climbs the tree, which the search tab does not follow.
    connect(m_tabs, &QTabWidget::currentChanged, this, [this] { OnTabChanged(); });
    // Neither pane can be collapsed, and extra width goes only to the tabs; the tree starts 165
    // pixels wide.
    m_splitter->setChildrenCollapsible(false);
    m_splitter->setStretchFactor(0, 0);
    m_splitter->setStretchFactor(1, 1);
    m_splitter->setSizes({kTreeWidth, 600});
    m_band->setToolTip(m_command);
    setFocusProxy(m_treeView);

    // Clicking an item's state image toggles the check of its node.
    connect(m_treeView, &CStateTreeCtrl::Notify, this, [this](int code, QTreeWidgetItem* item) {
        if (code == CStateTreeCtrl::kStateClicked) Toggle(NodeOf(item));
    });
    // Every change of the current tree item rebuilds the Files model for that folder.
    connect(m_treeView, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) { ShowFolder(item); });
    // Open and closed folder icons are set only on items with a parent; top-level items keep the
    // drive icon FillTree gave them.
    connect(m_treeView, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* item) {
        if (item->parent()) item->setIcon(0, style()->standardIcon(QStyle::SP_DirOpenIcon));
    });
    connect(m_treeView, &QTreeWidget::itemCollapsed, this, [this](QTreeWidgetItem* item) {
        if (item->parent()) item->setIcon(0, style()->standardIcon(QStyle::SP_DirClosedIcon));
    });

    // The root's name comes from the origin first, then from the root node's own text, and finally
    // from string 209.
    QString rootName = origin.rootName;
    if (rootName.isEmpty()) rootName = ItemText(*m_tree);
    if (rootName.isEmpty()) rootName = LoadString(209);
    FillTree(rootName);
    // Making the first item current fires currentItemChanged, which fills the Files list through
    // ShowFolder before RefreshChecks paints the checks.
    if (QTreeWidgetItem* first = m_treeView->topLevelItem(0)) {
        first->setExpanded(true);
        m_treeView->setCurrentItem(first);
    }
    RefreshChecks();
}

// The splitter owns the tree view, the tabs, both lists and the thumbnail views. Deleting it first
// means no view still points at the model or at tree nodes when they go.
CDRFileBrowserPage::~CDRFileBrowserPage() {
    // The views point into the tree and the model: they go first.
    delete m_splitter;
    m_model.reset();
}

void CDRFileBrowserPage::FillTree(const QString& rootName) {
    const QIcon drive = style()->standardIcon(QStyle::SP_DriveHDIcon);
    const QIcon folder = style()->standardIcon(QStyle::SP_DirClosedIcon);
    // Items store their node through kNodeRole; top-level items get the drive icon and all others
    // the closed folder icon.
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
    // When the root lists volumes only, each volume that is a folder becomes a top-level item.
    // Otherwise the root itself is the one top-level item, under rootName.
    if (ListsVolumesOnly(*m_tree)) {
        for (CFileNode* child = m_tree->GetFirstChild(); child; child = child->GetNextSibling())
            if (IsFolder(*child)) pending.emplace_back(makeItem(nullptr, child, ItemText(*child)), child);
    } else {
        pending.emplace_back(makeItem(nullptr, m_tree.get(), rootName), m_tree.get());
    }
    // Children are inserted in order; the stack keeps each level's order.
    for (size_t next = 0; next < pending.size(); ++next) {
        // The pair is copied out before the inner loop, because emplace_back may reallocate the
        // vector and leave a reference into it dangling.
        auto [item, node] = pending[next];
        for (CFileNode* child = node->GetFirstChild(); child; child = child->GetNextSibling())
            if (IsFolder(*child)) pending.emplace_back(makeItem(item, child, ItemText(*child)), child);
    }
}

CFileNode* CDRFileBrowserPage::CurrentFolder() const { return NodeOf(m_treeView->currentItem()); }

// This is a linear walk over every tree item; it returns null for a node that has no item, such as
// a file.
QTreeWidgetItem* CDRFileBrowserPage::ItemOf(const CFileNode* folder) const {
    for (QTreeWidgetItemIterator it(m_treeView); *it; ++it)
        if (NodeOf(*it) == folder) return *it;
    return nullptr;
}

// The new model is attached to the views before the move assignment frees the old one, so the
// views never hold a freed model.
void CDRFileBrowserPage::ShowFolder(QTreeWidgetItem* item) {
    // Models are replaced, never edited: the list forgets the old one first.
    auto model = std::make_unique<FileListModel>(NodeOf(item));
    model->SetCheckChangedHandler([this] { RefreshChecks(); });
    model->SetConditions(Conditions());
    SetViewsModel(*m_list, model.get());
    m_model = std::move(model);
}

// One conditions object is created on first use and shared by every model the page builds.
const std::shared_ptr<core::CFileConditions>& CDRFileBrowserPage::Conditions() {
    if (!m_conditions) m_conditions = std::make_shared<core::CFileConditions>(&m_device);
    return m_conditions;
}

// Nodes without properties are ignored; the false flag matches the folder path of
// SetFolderChecked, unlike the true used for search results.
void CDRFileBrowserPage::Toggle(CFileNode* node) {
    if (!node || !node->GetProperties()) return;
    m_tree->SetCheckState(node, false, kToggle);
    RefreshChecks();
}

// Refreshes every tree state image, both lists, the thumbnail viewports of every tab and the
// totals band. Each check change ends here.
void CDRFileBrowserPage::RefreshChecks() {
    for (QTreeWidgetItemIterator it(m_treeView); *it; ++it)
        if (const CFileNode* node = NodeOf(*it)) CStateTreeCtrl::SetStateImage(*it, StateImageOf(*node));
    m_list->Refresh();
    if (m_results) m_results->Refresh();
    for (const auto& views : m_views) views->thumbs->viewport()->update();
    m_band->SetTotals(TotalText(), SelectedText());
}

QString CDRFileBrowserPage::TotalText() const {
    FileSelectionStats stats;
    m_tree->GetSelectionStats(stats);
    // Each call asks the tree for fresh statistics, so the totals band walks the tree twice per
    // refresh.
    return ReorderMarkers(FillText(LoadString(327), {SizeText(stats.totalSize), QString::number(stats.files)}));
}

QString CDRFileBrowserPage::SelectedText() const {
    FileSelectionStats stats;
    m_tree->GetSelectionStats(stats);
    return ReorderMarkers(FillText(LoadString(348), {SizeText(stats.checkedSize), QString::number(stats.checkedFiles)}));
}

// Does nothing when the shown list is empty, so there is no first row to find the folder by. A
// wait cursor is shown while the tree is updated.
void CDRFileBrowserPage::SetFolderChecked(bool checked) {
    FileListModel* model = ShownModel();
    if (!model || model->GetRowCount() == 0) return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Search results can come from many folders, so each found node is set on its own, and
    // RefreshCheckStates then recomputes the folders above them.
    if (model == m_resultsModel.get()) {
        // The found files alone, wherever they are; then their folders agree.
        for (int row = 0; row < model->GetRowCount(); ++row)
            m_tree->SetCheckState(model->GetNode(row), true, checked ? kChecked : kUnchecked);
        RefreshCheckStates(m_tree.get());
    } else if (CFileNode* folder = ParentFolder(model->GetNode(0))) {
        m_tree->SetCheckState(folder, false, checked ? kChecked : kUnchecked);
    }
    RefreshChecks();
    QApplication::restoreOverrideCursor();
}

// Does nothing on the search tab or at a top-level item.
void CDRFileBrowserPage::Up() {
    if (OnSearchTab()) return;
    QTreeWidgetItem* item = m_treeView->currentItem();
    if (item && item->parent()) m_treeView->setCurrentItem(item->parent());
}

void CDRFileBrowserPage::OnListNotify(int message, int row) {
    switch (message) {
        case kListDoubleClick:
        case kListEnter: {
            CFileNode* node = m_model ? m_model->GetNode(row) : nullptr;
            if (!node) return;
            if (!IsFolder(*node)) {
                PreviewFile(row);
                return;
            }
            QTreeWidgetItem* current = m_treeView->currentItem();
            // A folder opens only if it is a child of the current tree item. A folder that was
            // opened from the results has no such child, so nothing happens there.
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

// Returns null for a missing node or a folder, so right-clicking a folder shows no menu. The
// actions capture the raw node; the menu runs modally and is destroyed right after exec.
std::unique_ptr<QMenu> CDRFileBrowserPage::FileMenu(int row, int listId) {
    const FileListModel* model = listId == kResultsListId ? m_resultsModel.get() : m_model.get();
    CFileNode* node = model ? model->GetNode(row) : nullptr;
    if (!node || IsFolder(*node)) return nullptr;
    auto menu = std::make_unique<QMenu>(this);
    menu->setObjectName(QStringLiteral("fileMenu"));
    QAction* recover = menu->addAction(MenuText(kFileMenu, kCmdRecoverFile, QStringLiteral("Recover file")));
    recover->setData(kCmdRecoverFile);
    connect(recover, &QAction::triggered, this, [this, node] { RecoverNode(node); });
    QAction* preview = menu->addAction(MenuText(kFileMenu, kCmdPreviewFile, QStringLiteral("Preview file")));
    preview->setData(kCmdPreviewFile);
    connect(preview, &QAction::triggered, this, [this, node] { PreviewNode(node); });
    // Only the results list offers Locate, which moves to the file in the Files tab.
    if (listId == kResultsListId) {
        QAction* locate = menu->addAction(LoadString(230));
        locate->setData(kCmdLocate);
        connect(locate, &QAction::triggered, this, [this, node] { LocateInMainList(node); });
    }
    return menu;
}

void CDRFileBrowserPage::SetSingleFileTarget(SingleFileTarget target) { SingleTarget() = std::move(target); }

void CDRFileBrowserPage::RecoverFile(int row) { RecoverNode(m_model ? m_model->GetNode(row) : nullptr); }

void CDRFileBrowserPage::RecoverNode(CFileNode* node) {
    if (!node || IsFolder(*node)) return;
    const QString name = NodeName(*node);
    QString target = SingleTarget() ? SingleTarget()(this, name)
                                    : QFileDialog::getSaveFileName(this, LoadString(195), QDir::home().filePath(name),
                                                                   {}, nullptr, QFileDialog::DontConfirmOverwrite);
    // A cancelled dialog, or a target callback that returns an empty string, recovers nothing.
    if (target.isEmpty()) return;
    // Nothing is overwritten: an existing name gets a number.
    const QFileInfo chosen(target);
    // If "photo.jpg" exists, the target becomes "photo (2).jpg", then "photo (3).jpg", and so on.
    // For "a.tar.gz" it is "a.tar (2).gz", and a name without a suffix gets no dot.
    for (int n = 2; QFileInfo::exists(target); ++n)
        target = chosen.dir().filePath(chosen.completeBaseName() + QStringLiteral(" (%1)").arg(n) +
                                       (chosen.suffix().isEmpty() ? QString() : u'.' + chosen.suffix()));
    const std::string folder = QFileInfo(target).absolutePath().toStdString();
    const uint64_t size = node->GetProperties()->GetSize();
    // The destination checks for one file, in their order.
    const bool onSource = IsDestinationOnSource(folder, &m_device);
    if (const int code = CheckDestinationPath(folder, !onSource); code != kDestOk) {
        const QString text = LoadString(DestinationCodeStringId(code));
        // When a destination code has no string of its own, the built-in message for that code is
        // shown.
        ShowMessage(this, MessageKind::Warning, text.isEmpty() ? QString::fromStdString(DestinationCodeMessage(code)) : text);
        return;
    }
    // Saving onto the source device continues only if the user agrees.
    if (onSource && !ShowMessage(this, MessageKind::Question, LoadString(kStringOnSource))) return;
    // 4 << 30 is 4294967296 bytes (4 GiB); a file of that size or larger cannot be written to a
    // FAT32 destination.
    if (size >= (uint64_t{4} << 30) && DestinationFileSystemType(folder) == kFsFat32) {
        ShowMessage(this, MessageKind::Warning, kStringLargeFileToFat);
        return;
    }
    if (DestinationFreeBytes(folder) < size) {
        ShowMessage(this, MessageKind::Warning, kStringNoSpace);
        return;
    }
    // The hold lasts until the function returns, covering the whole recovery dialog.
    const auto device = ThumbThreadCache::HoldDevice();
    CRBClickRecoverFileDlg dialog(Controller().Frame());
    const SingleFileOutcome outcome = dialog.Run(m_device, *node, target.toStdString());
    // A cancelled recovery removes the partial file. Only Saved shows a message; any other outcome
    // returns silently.
    if (outcome == SingleFileOutcome::Cancelled) {
        QFile::remove(target);
        return;
    }
    if (outcome == SingleFileOutcome::Saved) ShowMessage(this, MessageKind::Information, 329);
}

void CDRFileBrowserPage::OnCommand(int command) {
    switch (command) {
        case kCmdUp: Up(); return;
        case kCmdSearchFiles: SearchFiles(); return;
        case kCmdFindFile: FindFile(); return;
        case kCmdSelectAll: SetFolderChecked(true); return;
        case kCmdDeselectAll: SetFolderChecked(false); return;
        case kCmdThumbnail: ToggleThumbnails(); return;
        default: CBasePage::OnCommand(command); return;
    }
}

// Returns the stack that wraps a list in its tab, or the list itself when it has no stack.
QWidget* CDRFileBrowserPage::TabOf(CDiskListCtrl* list) const {
    for (const auto& views : m_views)
        if (views->list == list) return views->stack;
    return list;
}

// This is false until a search has created the results list.
bool CDRFileBrowserPage::OnSearchTab() const { return m_results && m_tabs->currentWidget() == TabOf(m_results); }

CDiskListCtrl* CDRFileBrowserPage::ShownList() const { return OnSearchTab() ? m_results : m_list; }

FileListModel* CDRFileBrowserPage::ShownModel() const {
    return OnSearchTab() ? m_resultsModel.get() : m_model.get();
}

void CDRFileBrowserPage::OnResultsNotify(int message, int row) {
    switch (message) {
        case kListDoubleClick:
        case kListEnter: {
            // A folder is listed in the Files views; the tab and the tree stay.
            CFileNode* node = m_resultsModel ? m_resultsModel->GetNode(row) : nullptr;
            if (!node) return;
            if (!IsFolder(*node)) {
                PreviewNode(node);
                return;
            }
            auto model = std::make_unique<FileListModel>(node);
            model->SetCheckChangedHandler([this] { RefreshChecks(); });
            model->SetConditions(Conditions());
            SetViewsModel(*m_list, model.get());
            m_model = std::move(model);
            return;
        }
        case kListRightClick: {
            if (std::unique_ptr<QMenu> menu = FileMenu(row, kResultsListId)) menu->exec(QCursor::pos());
            return;
        }
        default: return;
    }
}

// The search starts in the current folder, or else in the root's first child; with an empty tree
// nothing is searched.
void CDRFileBrowserPage::SearchFiles() {
    CFileNode* place = CurrentFolder();
    if (!place) place = m_tree->GetFirstChild();
    if (!place) return;
    std::vector<CFileNode*> found;
    CSearchFileDlg dialog(this, place, m_tree.get(), found);
    if (dialog.exec() != QDialog::Accepted) return;
    ShowSearchResults(std::move(found), dialog.Description());
}

void CDRFileBrowserPage::ShowSearchResults(std::vector<CFileNode*> found, const QString& description) {
    QString title = FillText(LoadString(325), {description});
    // A title longer than 30 characters is rebuilt with string 326 from the first 26 characters of
    // the description.
    if (title.size() > 30) title = FillText(LoadString(326), {description.left(26)});
    // The results tab is created on the first search; later searches reuse it and only change its
    // title.
    if (!m_results) {
        m_results = new CDiskListCtrl(m_tabs, nullptr);
        m_results->setObjectName(QStringLiteral("resultsList"));
        m_results->SetControlId(kResultsListId);
        AddFileColumns(*m_results);
        m_tabs->addTab(WithThumbnails(m_results, kResultsThumbnailsId,
                                      [this](int message, int row) { OnResultsNotify(message, row); }),
                       title);
    } else {
        m_tabs->setTabText(m_tabs->indexOf(TabOf(m_results)), title);
    }
    auto model = std::make_unique<FileListModel>(std::move(found));
    model->SetCheckChangedHandler([this] { RefreshChecks(); });
    model->SetConditions(Conditions());
    SetViewsModel(*m_results, model.get());
    m_resultsModel = std::move(model);
    m_tabs->setCurrentWidget(TabOf(m_results));
    RefreshChecks();  // auto select may have checked the files found
}

void CDRFileBrowserPage::LocateInMainList(CFileNode* file) {
    QTreeWidgetItem* item = file ? ItemOf(file->GetParent()) : nullptr;
    if (!item) return;
    // When the folder is already current, setting it again would not fire currentItemChanged, so
    // the Files views are rebuilt directly.
    if (m_treeView->currentItem() == item)
        ShowFolder(item);  // the Files views may show a folder opened from the results
    else
        m_treeView->setCurrentItem(item);
    m_treeView->scrollToItem(item);
    // Every row whose node is the file is selected in the Files list.
    for (int row = 0; m_model && row < m_model->GetRowCount(); ++row)
        if (m_model->GetNode(row) == file) m_list->SelectRow(row);
    m_tabs->setCurrentWidget(TabOf(m_list));
}

void CDRFileBrowserPage::FindFile() {
    CFindFileDlg dialog(this, *this);
    dialog.exec();
}

// Returns the nodes of the shown list in its display order, which follows its current sort; it is
// empty when that list has no model.
std::vector<CFileNode*> CDRFileBrowserPage::ShownNodes() const {
    std::vector<CFileNode*> nodes;
    const FileListModel* model = ShownModel();
    if (!model) return nodes;
    const std::vector<int>& rows = ShownList()->Rows()->DisplayRows();
    nodes.reserve(rows.size());
    for (int row : rows) nodes.push_back(model->GetNode(row));
    return nodes;
}

// Returns the selected row's position in display order, or -1 when nothing is selected or the row
// is not displayed.
int CDRFileBrowserPage::SelectedShownRow() const {
    const CDiskListCtrl* list = ShownList();
    const int selected = list->SelectedRow();
    if (selected < 0) return -1;
    const std::vector<int>& rows = list->Rows()->DisplayRows();
    const auto it = std::find(rows.begin(), rows.end(), selected);
    return it == rows.end() ? -1 : static_cast<int>(it - rows.begin());
}

void CDRFileBrowserPage::SelectShownRow(int position) {
    CDiskListCtrl* list = ShownList();
    const std::vector<int>& rows = list->Rows()->DisplayRows();
    // A position outside the displayed rows selects -1.
    list->SelectRow(position >= 0 && static_cast<size_t>(position) < rows.size() ? rows[static_cast<size_t>(position)] : -1);
}

// There is no tree to walk on the search tab.
QTreeWidget* CDRFileBrowserPage::FolderTreeToWalk() const { return OnSearchTab() ? nullptr : m_treeView; }

CFileNode* CDRFileBrowserPage::NodeOfItem(const QTreeWidgetItem* item) const { return NodeOf(item); }

void CDRFileBrowserPage::OnNext() {
    FileSelectionStats stats;
    m_tree->GetSelectionStats(stats);
    // Moving on needs at least one checked file; without one, message 229 is shown.
    if (stats.checkedFiles == 0) {
        ShowMessage(this, MessageKind::Information, 229);
        return;
    }
    {
        // The device hold is scoped to the save dialog and ends before the checks are refreshed.
        const auto device = ThumbThreadCache::HoldDevice();
        CSelPathSaveFilesDlg dialog(Controller().Frame(), m_device, *m_tree);
        dialog.exec();
    }
    RefreshChecks();
}

void CDRFileBrowserPage::PreviewFile(int row) { PreviewNode(m_model ? m_model->GetNode(row) : nullptr); }

void CDRFileBrowserPage::PreviewNode(CFileNode* node) {
    if (!node) return;
    const auto device = ThumbThreadCache::HoldDevice();
    (void)ui::PreviewFile(Controller().Frame(), m_device, node);
}

// The list is page 0 of the stack and the thumbnails page 1. Both views send their notifications
// to the same handler, with the middle argument dropped. The TabViews entry is owned by m_views.
QStackedWidget* CDRFileBrowserPage::WithThumbnails(CDiskListCtrl* list, int thumbnailsId,
                                                   const std::function<void(int, int)>& onNotify) {
    auto views = std::make_unique<TabViews>();
    views->stack = new QStackedWidget(m_tabs);
    views->list = list;
    views->thumbs = new ThumbThreadCache(views->stack, m_device);
    views->thumbs->setObjectName(QStringLiteral("thumbnails%1").arg(thumbnailsId));
    views->thumbs->SetControlId(thumbnailsId);
    views->stack->addWidget(list);
    views->stack->addWidget(views->thumbs);
    const auto notify = [onNotify](int message, int, int row) { onNotify(message, row); };
    connect(list, &CDiskListCtrl::Notify, this, notify);
    connect(views->thumbs, &DRThumbnailCtrl::Notify, this, notify);
    QStackedWidget* stack = views->stack;
    m_views.push_back(std::move(views));
    return stack;
}

// The thumbnail model wraps the list model. Both views get their new models before the assignment
// frees the old thumbnail model; a null model clears both.
void CDRFileBrowserPage::SetViewsModel(CDiskListCtrl& list, FileListModel* model) {
    for (const auto& views : m_views) {
        if (views->list != &list) continue;
        // The views forget the old models before these go.
        auto thumbModel = model ? std::make_unique<FileThumbnailModel>(model) : nullptr;
        list.SetModel(model);
        views->thumbs->SetModel(thumbModel.get());
        views->thumbModel = std::move(thumbModel);
        return;
    }
    // A list without a thumbnail view just gets the model.
    list.SetModel(model);
}

ThumbThreadCache* CDRFileBrowserPage::ThumbnailsOf(const CDiskListCtrl& list) const {
    for (const auto& views : m_views)
        if (views->list == &list) return views->thumbs;
    return nullptr;
}

CDRFileBrowserPage::TabViews* CDRFileBrowserPage::ViewsOf(QWidget* tab) const {
    for (const auto& views : m_views)
        if (views->stack == tab) return views.get();
    return nullptr;
}

void CDRFileBrowserPage::ToggleThumbnails() {
    TabViews* views = ViewsOf(m_tabs->currentWidget());
    if (!views) return;
    // The selected row is carried over in both directions; on the way back, it is kept only if the
    // thumbnail view has a selection.
    const bool toThumbs = views->stack->currentWidget() == views->list;
    if (toThumbs) {
        views->thumbs->SelectItem(views->list->SelectedRow());
        views->stack->setCurrentWidget(views->thumbs);
    } else {
        if (views->thumbs->SelectedItem() >= 0) views->list->SelectRow(views->thumbs->SelectedItem());
        views->stack->setCurrentWidget(views->list);
    }
    views->stack->currentWidget()->setFocus();
    OnTabChanged();
}

void CDRFileBrowserPage::OnTabChanged() {
    const TabViews* views = ViewsOf(m_tabs->currentWidget());
    if (QToolButton* button = Toolbar().Button(kCmdThumbnail))
        button->setChecked(views && views->stack->currentWidget() == views->thumbs);
    // Up is enabled only on the Files tab, index 0.
    if (QToolButton* up = Toolbar().Button(kCmdUp)) up->setEnabled(m_tabs->currentIndex() == 0);
}

bool CDRFileBrowserPage::CanLeave() {
    // Leaving asks for confirmation only when the tree holds files.
    if (m_files == 0) return true;
    return ShowMessage(this, MessageKind::Question, 190);
}

void CDRFileBrowserPage::LayoutContent(const QRect& area) {
    m_splitter->setGeometry(area.left(), area.top(), area.width(), area.height() - kBandHeight);
    // area.bottom() is top + height - 1, so the band sits on the last 25 rows. With top 0 and
    // height 400 the band spans rows 375 to 399, and the splitter covers rows 0 to 374.
    m_band->setGeometry(area.left(), area.bottom() - kBandHeight + 1, area.width(), kBandHeight);
}

// The partition page adds nothing to the file browser page and only forwards its arguments.
CPartitionFileBrowserPage::CPartitionFileBrowserPage(CDRRecModeController& controller, FileSystemTreePtr tree,
                                                     IStorageDev& device, DriveList& drives, const TreeOrigin& origin,
                                                     std::unique_ptr<core::FullScanSession> keepAlive)
    : CDRFileBrowserPage(controller, std::move(tree), device, drives, origin, std::move(keepAlive)) {}

}  // namespace korvix::ui
