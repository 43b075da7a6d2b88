// SPDX-License-Identifier: GPL-3.0-or-later
// "Find File": moves the selection to the next file whose name matches, in
// the list the browser shows, then folder by folder through the tree.
#pragma once

#include <QDialog>
#include <vector>

#include "fs/tree/FileNode.h"
#include "search/filter/FindNext.h"

class QCheckBox;
class QLineEdit;
class QTreeWidget;
class QTreeWidgetItem;

namespace korvix::ui {

/// What the find dialog needs of the browser.
class IFindFileHost {
public:
    virtual ~IFindFileHost() = default;
    /// The nodes of the list shown now, in the order shown.
    [[nodiscard]] virtual std::vector<CFileNode*> ShownNodes() const = 0;
    /// The position in ShownNodes of the selected row; -1 none.
    [[nodiscard]] virtual int SelectedShownRow() const = 0;
    /// Selects (and scrolls to) the row at that position; -1 clears.
    virtual void SelectShownRow(int position) = 0;
    /// The folder tree when the Files list is shown (the walk goes through
    /// it); null when the search results are shown. Selecting one of its
    /// items lists that folder.
    [[nodiscard]] virtual QTreeWidget* FolderTreeToWalk() const = 0;
    [[nodiscard]] virtual CFileNode* NodeOfItem(const QTreeWidgetItem* item) const = 0;
};

class CFindFileDlg final : public QDialog {
    Q_OBJECT
public:
    static constexpr int kDialogId = 250;
    static constexpr int kMaxText = 256;

    CFindFileDlg(QWidget* parent, IFindFileHost& host);

    [[nodiscard]] QLineEdit& NameEdit() const { return *m_name; }
    [[nodiscard]] QCheckBox& MatchCase() const { return *m_matchCase; }
    [[nodiscard]] QCheckBox& WholeWord() const { return *m_wholeWord; }

    /// One press of "Find Next". Answers the outcome; on Wrapped (and for a
    /// text with a forbidden character) the user was told "No files found"
    /// and the dialog is closed.
    FindOutcome FindNext();

private:
    /// Scans the shown list from the row after `selected`; selects a match.
    FindOutcome ScanShown(int selected, const NamePattern& pattern);
    /// The folder walk of the Files list; Found, Wrapped, or End when it came
    /// round without either.
    FindOutcome WalkTree(const NamePattern& pattern);
    [[nodiscard]] CFileNode* SelectedNode() const;

    IFindFileHost& m_host;
    QLineEdit* m_name;
    QCheckBox* m_matchCase;
    QCheckBox* m_wholeWord;
    // Across presses: the last search's values, where it began, and whether
    // there was one.
    QString m_lastText;
    bool m_lastMatchCase = false;
    bool m_lastWholeWord = false;
    CFileNode* m_startNode = nullptr;
    bool m_searched = false;
};

}  // namespace korvix::ui
