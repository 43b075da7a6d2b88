// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/dialogs/FindFileDlg.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>

#include "search/filter/MaskSyntax.h"
#include "ui/text/MessageBoxes.h"
#include "ui/text/ResourceManager.h"
#include "ui/text/Strings.h"

namespace korvix::ui {
namespace {

constexpr int kNameEdit = 1100;
constexpr int kMatchCase = 1101;
constexpr int kWholeWord = 1102;
constexpr int kFindNextButton = 1103;
constexpr int kNoFilesFound = 106;

// The view points into text's buffer, so it stays valid only while that QString lives unchanged.
std::u16string_view View(const QString& text) {
    return {reinterpret_cast<const char16_t*>(text.utf16()), static_cast<size_t>(text.size())};
}

// The item after `item` in pre-order; after the last one, the first.
QTreeWidgetItem* NextItem(QTreeWidget& tree, QTreeWidgetItem* item) {
    // The iterator walks the whole tree in pre-order across levels; past the last item it yields
    // null, which wraps to the first top-level item. The tree must therefore have at least one
    // top-level item, which WalkTree checks.
    QTreeWidgetItemIterator it(item);
    ++it;
    return *it ? *it : tree.topLevelItem(0);
}

}  // namespace

CFindFileDlg::CFindFileDlg(QWidget* parent, IFindFileHost& host)
    : QDialog(parent),
      m_host(host),
      m_name(new QLineEdit(this)),
      m_matchCase(new QCheckBox(ControlText(kDialogId, kMatchCase, QStringLiteral("Match Case")), this)),
      m_wholeWord(new QCheckBox(ControlText(kDialogId, kWholeWord, QStringLiteral("Whole Word")), this)) {
    setObjectName(QStringLiteral("findFileDialog"));
    setWindowTitle(LoadString(184));
    m_name->setObjectName(QStringLiteral("findName"));
    m_name->setMaxLength(kMaxText);
    m_matchCase->setObjectName(QStringLiteral("matchCase"));
    m_wholeWord->setObjectName(QStringLiteral("wholeWord"));
    auto* label = new QLabel(ControlText(kDialogId, kNameEdit, QStringLiteral("Find Name:")), this);
    label->setBuddy(m_name);
    auto* findNext = new QPushButton(ControlText(kDialogId, kFindNextButton, QStringLiteral("Find Next")), this);
    findNext->setObjectName(QStringLiteral("findNext"));
    findNext->setDefault(true);
    auto* close = new QPushButton(ControlText(kDialogId, 2, QStringLiteral("Close")), this);
    close->setObjectName(QStringLiteral("close"));

    auto* grid = new QGridLayout(this);
    grid->addWidget(label, 0, 0);
    grid->addWidget(m_name, 0, 1);
    grid->addWidget(findNext, 0, 2);
    grid->addWidget(m_matchCase, 1, 1);
    grid->addWidget(close, 1, 2);
    grid->addWidget(m_wholeWord, 2, 1);
    grid->setColumnMinimumWidth(1, 220);
    grid->setSizeConstraint(QLayout::SetFixedSize);
    connect(findNext, &QPushButton::clicked, this, [this] { FindNext(); });
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
}

CFileNode* CFindFileDlg::SelectedNode() const {
    const int selected = m_host.SelectedShownRow();
    const std::vector<CFileNode*> nodes = m_host.ShownNodes();
    // A row of -1 or one beyond the shown list gives null.
    return selected >= 0 && static_cast<size_t>(selected) < nodes.size() ? nodes[static_cast<size_t>(selected)] : nullptr;
}

FindOutcome CFindFileDlg::ScanShown(int selected, const NamePattern& pattern) {
    const std::vector<CFileNode*> nodes = m_host.ShownNodes();
    // The start node and the searched flag are passed so the scan can tell when it has come round
    // to where the search began.
    const ListScanResult result = ScanRowsForName(nodes, selected, pattern, m_startNode, m_searched);
    // A negative row means no match in this list, and the selection is left as it is.
    if (result.row >= 0) m_host.SelectShownRow(static_cast<int>(result.row));
    return result.outcome;
}

FindOutcome CFindFileDlg::WalkTree(const NamePattern& pattern) {
    QTreeWidget* tree = m_host.FolderTreeToWalk();
    // There is no tree, or it is empty, so there is nothing to walk.
    if (!tree || tree->topLevelItemCount() == 0) return FindOutcome::End;
    QTreeWidgetItem* start = tree->currentItem() ? tree->currentItem() : tree->topLevelItem(0);
    // The loop stops on coming back to start, so the start folder is not scanned here; FindNext's
    // first scan has already covered its list.
    for (QTreeWidgetItem* item = NextItem(*tree, start); item && item != start; item = NextItem(*tree, item)) {
        const CFileNode* folder = m_host.NodeOfItem(item);
        // Folders with no matching child are passed over without being selected, so the list shown
        // does not change for them.
        if (!folder || !HasMatchingChildFile(*folder, pattern)) continue;
        tree->setCurrentItem(item);
        tree->scrollToItem(item);
        // Selecting the item makes the host list that folder, so the scan from -1 covers the new
        // list from its first row.
        const FindOutcome outcome = ScanShown(-1, pattern);
        if (outcome != FindOutcome::End) return outcome;
    }
    return FindOutcome::End;
}

FindOutcome CFindFileDlg::FindNext() {
    QString text = m_name->text();
    // An empty text searches for every name.
    if (text.isEmpty()) text = QStringLiteral("*");
    if (!IsAcceptableMask(View(text))) {
        ShowMessage(this, MessageKind::Information, kNoFilesFound);
        // A text the mask syntax refuses closes the dialog after the message and is reported as
        // Wrapped, as the header says.
        reject();
        return FindOutcome::Wrapped;
    }
    const bool matchCase = m_matchCase->isChecked();
    const bool wholeWord = m_wholeWord->isChecked();
    const NamePattern pattern(View(text), matchCase, wholeWord, NamePattern::kFindMode);

    // The first scan starts at the row after the current selection.
    FindOutcome outcome = ScanShown(m_host.SelectedShownRow(), pattern);
    if (outcome == FindOutcome::End) {
        // The start node is taken only when none is recorded yet, and before the walk moves the
        // selection.
        if (!m_startNode) m_startNode = SelectedNode();
        if (m_host.FolderTreeToWalk()) outcome = WalkTree(pattern);
        if (outcome != FindOutcome::Found) {
            // Once more over the list now shown, from its top.
            if (!m_host.ShownNodes().empty()) m_host.SelectShownRow(-1);
            if (ScanShown(-1, pattern) == FindOutcome::Found)
                outcome = FindOutcome::Found;
            else
                outcome = m_searched ? FindOutcome::Wrapped : FindOutcome::End;
        }
    }

    if (outcome == FindOutcome::Wrapped) {
        ShowMessage(this, MessageKind::Information, kNoFilesFound);
        reject();
        return outcome;
    }
    // The raw text is compared, not the "*" put in for an empty box. When any value changes, the
    // start is reset to the node now selected, usually the match just found.
    if (!m_startNode || m_name->text() != m_lastText || matchCase != m_lastMatchCase || wholeWord != m_lastWholeWord) {
        m_lastText = m_name->text();
        m_lastMatchCase = matchCase;
        m_lastWholeWord = wholeWord;
        m_startNode = SelectedNode();
    }
    // Set after every outcome that reaches here, End included, so a later press can report
    // Wrapped.
    m_searched = true;
    return outcome;
}

}  // namespace korvix::ui
