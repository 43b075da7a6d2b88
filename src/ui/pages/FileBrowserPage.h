// SPDX-License-Identifier: GPL-3.0-or-later
// The file browser: the folders of everything found in a tree on the left,
// the files of the chosen folder on the right, check marks for what to
// save, the totals of the tree and of what is checked, and "Save >".
#pragma once

#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

#include "core/FileCondition.h"
#include "core/FullScan.h"
#include "fs/tree/TreePtr.h"
#include "storage/IStorageDev.h"
#include "ui/dialogs/FindFileDlg.h"
#include "ui/pages/BasePage.h"
#include "ui/pages/RecoverCommand.h"
#include "ui/widgets/CStateTreeCtrl.h"

class QMenu;
class QSplitter;
class QStackedWidget;
class QTabWidget;
class QTreeWidgetItem;

namespace korvix::ui {

struct DriveList;
class CDiskListCtrl;
class FileListModel;
class FileThumbnailModel;
class ThumbThreadCache;
class CTotalsBand;

inline constexpr int kCmdSearchFiles = 164;
inline constexpr int kCmdFindFile = 165;
inline constexpr int kCmdThumbnail = 163;
inline constexpr int kCmdUp = 167;
inline constexpr int kCmdRecoverFile = 32772;
inline constexpr int kCmdPreviewFile = 32774;
inline constexpr int kFilesListId = 6873;
inline constexpr int kResultsListId = 6972;
inline constexpr int kCmdLocate = 6974;
inline constexpr int kFilesThumbnailsId = 6874;
inline constexpr int kResultsThumbnailsId = 6973;

class CDRFileBrowserPage : public CBasePage, public IFindFileHost {
    Q_OBJECT
public:
    ~CDRFileBrowserPage() override;

    /// Asks before the found files are thrown away.
    bool CanLeave() override;
    [[nodiscard]] CFileSystemNode& Root() const { return *m_tree; }
    [[nodiscard]] IStorageDev& Device() const { return m_device; }
    /// Files (not folders) anywhere in the tree.
    [[nodiscard]] uint64_t FileCount() const { return m_files; }
    /// The korvix command that saves this tree from a terminal.
    [[nodiscard]] const QString& Command() const { return m_command; }

    [[nodiscard]] CStateTreeCtrl& TreeView() const { return *m_treeView; }
    [[nodiscard]] CDiskListCtrl& FileList() const { return *m_list; }
    [[nodiscard]] FileListModel* ListModel() const { return m_model.get(); }
    [[nodiscard]] QTabWidget& Tabs() const { return *m_tabs; }
    [[nodiscard]] QSplitter& Splitter() const { return *m_splitter; }
    /// The folder whose files are listed; null before any.
    [[nodiscard]] CFileNode* CurrentFolder() const;
    /// The tree item of `folder`; null when the tree does not show it.
    [[nodiscard]] QTreeWidgetItem* ItemOf(const CFileNode* folder) const;
    /// The two totals texts, each after the reorder rule.
    [[nodiscard]] QString TotalText() const;
    [[nodiscard]] QString SelectedText() const;

    /// The context menu of `row` of the Files list or of the search results
    /// (`listId`); null for a folder.
    [[nodiscard]] std::unique_ptr<QMenu> FileMenu(int row, int listId = kFilesListId);
    /// "Recover file" for the Files list's `row`.
    void RecoverFile(int row);
    /// "Preview file" for the Files list's `row`.
    void PreviewFile(int row);
    /// The preview of one file, wherever it is listed.
    void PreviewNode(CFileNode* node);
    /// The thumbnail view beside `list` (a tab's list); null when none.
    [[nodiscard]] ThumbThreadCache* ThumbnailsOf(const CDiskListCtrl& list) const;

    /// The search results list and its model; null before the first search.
    [[nodiscard]] CDiskListCtrl* ResultsList() const { return m_results; }
    [[nodiscard]] FileListModel* ResultsModel() const { return m_resultsModel.get(); }
    /// Shows the files a search found in the search tab (made by the first
    /// search), titled after the search's description, and switches to it.
    void ShowSearchResults(std::vector<CFileNode*> found, const QString& description);
    /// "Locate in the main list": lists the file's folder in the Files tab,
    /// selects the file's row there and switches to that tab.
    void LocateInMainList(CFileNode* file);

    // What the find dialog needs: the list of the current tab.
    [[nodiscard]] std::vector<CFileNode*> ShownNodes() const override;
    [[nodiscard]] int SelectedShownRow() const override;
    void SelectShownRow(int position) override;
    [[nodiscard]] QTreeWidget* FolderTreeToWalk() const override;
    [[nodiscard]] CFileNode* NodeOfItem(const QTreeWidgetItem* item) const override;

    /// Where "Recover file" writes: asked of the user unless replaced (tests
    /// and the tour). Given the file's name, returns a full path, "" to stop.
    using SingleFileTarget = std::function<QString(QWidget* owner, const QString& fileName)>;
    static void SetSingleFileTarget(SingleFileTarget target);

protected:
    /// `keepAlive` is the scan whose results the tree may refer to, when no
    /// page below owns it.
    CDRFileBrowserPage(CDRRecModeController& controller, FileSystemTreePtr tree, IStorageDev& device,
                       DriveList& drives, const TreeOrigin& origin, std::unique_ptr<core::FullScanSession> keepAlive);
    void OnCommand(int command) override;
    void OnNext() override;
    void LayoutContent(const QRect& area) override;

    /// A tab's list with its thumbnail view (id `thumbnailsId`) behind it,
    /// in the widget to add as the tab; the Thumbnail button switches
    /// between the two, and the thumbnails tell the page what the list does.
    QStackedWidget* WithThumbnails(CDiskListCtrl* list, int thumbnailsId, const std::function<void(int, int)>& onNotify);
    /// Hands `list` and its thumbnails `model` (not owned).
    void SetViewsModel(CDiskListCtrl& list, FileListModel* model);

private:
    struct TabViews {
        QStackedWidget* stack;
        CDiskListCtrl* list;
        ThumbThreadCache* thumbs;
        std::unique_ptr<FileThumbnailModel> thumbModel;
    };
    [[nodiscard]] TabViews* ViewsOf(QWidget* tab) const;
    /// The tab page that shows `list`: its views' stack.
    [[nodiscard]] QWidget* TabOf(CDiskListCtrl* list) const;
    void ToggleThumbnails();
    /// The conditions of the tree's files, shared by every list; made on first use.
    [[nodiscard]] const std::shared_ptr<core::CFileConditions>& Conditions();
    void OnTabChanged();

    void FillTree(const QString& rootName);
    void ShowFolder(QTreeWidgetItem* item);
    void OnListNotify(int message, int row);
    void OnResultsNotify(int message, int row);
    void SearchFiles();
    void FindFile();
    [[nodiscard]] bool OnSearchTab() const;
    /// The list of the current tab and its model.
    [[nodiscard]] CDiskListCtrl* ShownList() const;
    [[nodiscard]] FileListModel* ShownModel() const;
    void RecoverNode(CFileNode* node);
    void Toggle(CFileNode* node);
    void SetFolderChecked(bool checked);
    void Up();
    /// The tree's state images, the list and the totals after a check changed.
    void RefreshChecks();

    std::unique_ptr<core::FullScanSession> m_keepAlive;  // outlives the tree
    FileSystemTreePtr m_tree;
    IStorageDev& m_device;
    DriveList& m_drives;
    uint64_t m_files = 0;
    QString m_command;
    QSplitter* m_splitter;
    CStateTreeCtrl* m_treeView;
    QTabWidget* m_tabs;
    CDiskListCtrl* m_list;
    std::shared_ptr<core::CFileConditions> m_conditions;  // of the tree's files, made on the first list
    std::unique_ptr<FileListModel> m_model;
    CDiskListCtrl* m_results = nullptr;  // after the first search
    std::unique_ptr<FileListModel> m_resultsModel;
    std::vector<std::unique_ptr<TabViews>> m_views;
    CTotalsBand* m_band;
};

class CPartitionFileBrowserPage final : public CDRFileBrowserPage {
    Q_OBJECT
public:
    CPartitionFileBrowserPage(CDRRecModeController& controller, FileSystemTreePtr tree, IStorageDev& device,
                              DriveList& drives, const TreeOrigin& origin,
                              std::unique_ptr<core::FullScanSession> keepAlive = nullptr);
};

}  // namespace korvix::ui
