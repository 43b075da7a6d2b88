// SPDX-License-Identifier: GPL-3.0-or-later
// The files found on a partition or by the full scan. This version lists
// the tree, folder by folder as they are opened; choosing and saving files
// from here comes with the full file browser.
#pragma once

#include <memory>

#include "core/FullScan.h"
#include "fs/tree/TreePtr.h"
#include "storage/IStorageDev.h"
#include "ui/pages/BasePage.h"
#include "ui/pages/RecoverCommand.h"

class QLabel;
class QTreeWidget;
class QTreeWidgetItem;

namespace korvix::ui {

struct DriveList;

class CDRFileBrowserPage : public CBasePage {
    Q_OBJECT
public:
    ~CDRFileBrowserPage() override;

    /// Asks before the found files are thrown away.
    bool CanLeave() override;
    [[nodiscard]] CFileSystemNode& Root() const { return *m_tree; }
    /// Files (not folders) anywhere in the tree.
    [[nodiscard]] uint64_t FileCount() const { return m_files; }
    /// The korvix command that saves this tree, as the page shows it.
    [[nodiscard]] const QString& Command() const { return m_command; }
    [[nodiscard]] QTreeWidget& TreeView() const { return *m_view; }

protected:
    /// `keepAlive` is the scan whose results the tree may refer to, when no
    /// page below owns it.
    CDRFileBrowserPage(CDRRecModeController& controller, FileSystemTreePtr tree, IStorageDev& device,
                       DriveList& drives, const TreeOrigin& origin, std::unique_ptr<core::FullScanSession> keepAlive);
    void LayoutContent(const QRect& area) override;

private:
    void AddChildren(QTreeWidgetItem* item, const CFileNode& folder);

    std::unique_ptr<core::FullScanSession> m_keepAlive;  // outlives the tree
    FileSystemTreePtr m_tree;
    IStorageDev& m_device;
    DriveList& m_drives;
    uint64_t m_files = 0;
    QString m_command;
    QLabel* m_summary;
    QTreeWidget* m_view;
};

class CPartitionFileBrowserPage final : public CDRFileBrowserPage {
    Q_OBJECT
public:
    CPartitionFileBrowserPage(CDRRecModeController& controller, FileSystemTreePtr tree, IStorageDev& device,
                              DriveList& drives, const TreeOrigin& origin,
                              std::unique_ptr<core::FullScanSession> keepAlive = nullptr);
};

}  // namespace korvix::ui
