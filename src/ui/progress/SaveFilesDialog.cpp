// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/progress/SaveFilesDialog.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFileSystemModel>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QStorageInfo>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>
#include <numeric>

#include "fs/tree/FileSystemNode.h"
#include "ui/models/SizeText.h"
#include "ui/progress/RecoveringDialog.h"
#include "ui/text/Fonts.h"
#include "ui/text/Manual.h"
#include "ui/text/MessageBoxes.h"
#include "ui/text/ResourceManager.h"
#include "ui/text/Strings.h"
#include "ui/text/TextFormat.h"

namespace korvix::ui {
namespace {

constexpr int kPathTemplate = 166;
constexpr int kResultTemplate = 131;

// A function-local static shared by every dialog in the process. It stays empty until
// SetStartFolder is called.
QString& StartFolder() {
    static QString folder;
    return folder;
}

// The statistics are computed again on each call, so they follow the tree's current checks.
FileSelectionStats Selection(const CFileSystemNode& tree) {
    FileSelectionStats stats;
    tree.GetSelectionStats(stats);
    return stats;
}

// The message of a refused destination in the current language.
QString VerdictText(const DestinationVerdict& verdict) {
    // Uses the engine's own message when stringId is 0 or loads an empty text.
    const QString text = verdict.stringId ? LoadString(verdict.stringId) : QString();
    return text.isEmpty() ? QString::fromStdString(verdict.message) : text;
}

// Folders a user saves to: the home folder and the mounted media.
QList<QPair<QString, QString>> Places() {
    // The home folder always comes first. Then come valid, writable volumes mounted under /media/,
    // /run/media/ or /mnt/.
    QList<QPair<QString, QString>> places{{QDir::home().dirName(), QDir::homePath()}};
    for (const QStorageInfo& volume : QStorageInfo::mountedVolumes()) {
        const QString root = volume.rootPath();
        if (!volume.isValid() || volume.isReadOnly()) continue;
        if (root.startsWith(QStringLiteral("/media/")) || root.startsWith(QStringLiteral("/run/media/")) ||
            root.startsWith(QStringLiteral("/mnt/")))
            places.append({volume.displayName(), root});
    }
    return places;
}

}  // namespace

CSelPathSaveFilesDlg::CSelPathSaveFilesDlg(QWidget* parent, IStorageDev& device, CFileSystemNode& tree)
    : QDialog(parent),
      m_device(device),
      m_tree(tree),
      m_selection(new QLabel(this)),
      m_path(new QLineEdit(this)),
      m_model(new QFileSystemModel(this)),
      m_folders(new QTreeView(this)),
      m_space(new QLabel(this)) {
    setObjectName(QStringLiteral("selectPathDialog"));
    setWindowTitle(DialogText(kPathTemplate, QStringLiteral("Select path to save files")));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setFont(DesignFont(12));
    const FileSelectionStats stats = Selection(m_tree);
    m_selection->setText(FillText(LoadString(313), {SizeText(stats.checkedSize), QString::number(stats.checkedFiles)}));
    m_selection->setObjectName(QStringLiteral("selectionLine"));
    m_path->setObjectName(QStringLiteral("pathEdit"));
    m_space->setObjectName(QStringLiteral("spaceLine"));

    // This machine's folders from "/", the home folder and media a click away.
    m_model->setFilter(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Drives);
    // Read-only, so the tree cannot rename or delete folders.
    m_model->setReadOnly(true);
    m_model->setRootPath(QStringLiteral("/"));
    m_folders->setObjectName(QStringLiteral("folderTree"));
    m_folders->setModel(m_model);
    // Every column after the name is hidden.
    for (int column = 1; column < m_model->columnCount(); ++column) m_folders->hideColumn(column);
    m_folders->setHeaderHidden(true);
    m_folders->setRootIndex(m_model->index(QStringLiteral("/")));
    m_folders->setMinimumSize(420, 260);
    // Leaving the chosen folder clears m_chosen, so later background loads stop pulling the view
    // back to it.
    connect(m_folders->selectionModel(), &QItemSelectionModel::currentChanged, this, [this](const QModelIndex& index) {
        if (!index.isValid()) return;
        if (m_model->filePath(index) != m_chosen) m_chosen.clear();  // the user went elsewhere
        m_path->setText(m_model->filePath(index));
        ShowSpace(m_path->text());
    });
    // textEdited fires only on typing, not on setText; SetPath refreshes the space line itself.
    connect(m_path, &QLineEdit::textEdited, this, &CSelPathSaveFilesDlg::ShowSpace);
    // The model reads folders in the background: rows come in above the
    // chosen folder, and are sorted, after it was scrolled to. It is
    // scrolled to again whenever that happens on its way from "/".
    const auto onTheWay = [this](const QString& folder) {
        if (m_chosen.isEmpty()) return false;
        // The added slash stops "/mnt/a" from matching "/mnt/ab". A folder that already ends in
        // "/", such as the root, is used as it is.
        const QString prefix = folder.endsWith(u'/') ? folder : folder + u'/';
        return m_chosen == folder || m_chosen.startsWith(prefix);
    };
    connect(m_model, &QFileSystemModel::directoryLoaded, this, [this, onTheWay](const QString& folder) {
        if (onTheWay(folder)) ScrollToChosen();
    });
    connect(m_model, &QAbstractItemModel::rowsInserted, this, [this, onTheWay](const QModelIndex& under) {
        if (onTheWay(m_model->filePath(under))) ScrollToChosen();
    });
    // A re-sort always scrolls; ScrollToChosen does nothing when m_chosen is empty.
    connect(m_model, &QAbstractItemModel::layoutChanged, this, &CSelPathSaveFilesDlg::ScrollToChosen);

    auto* places = new QHBoxLayout;
    for (const auto& [name, folder] : Places()) {
        auto* button = new QToolButton(this);
        button->setText(name);
        button->setToolTip(folder);
        button->setIcon(style()->standardIcon(folder == QDir::homePath() ? QStyle::SP_DirHomeIcon : QStyle::SP_DriveHDIcon));
        button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        // The structured binding is copied into an init-capture, so each button keeps its own
        // folder after the loop.
        connect(button, &QToolButton::clicked, this, [this, folder = folder] { Choose(folder); });
        places->addWidget(button);
    }
    places->addStretch(1);

    auto* pathRow = new QHBoxLayout;
    pathRow->addWidget(new QLabel(ControlText(kPathTemplate, 1002, QStringLiteral("Path")), this));
    pathRow->addWidget(m_path, 1);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    ApplyButtonTexts(*buttons, kPathTemplate);
    connect(buttons, &QDialogButtonBox::accepted, this, &CSelPathSaveFilesDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CSelPathSaveFilesDlg::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_selection);
    layout->addLayout(pathRow);
    layout->addLayout(places);
    layout->addWidget(m_folders, 1);
    layout->addWidget(m_space);
    layout->addWidget(buttons);
    resize(560, 460);
    // Opens on the remembered folder if it is set and still exists, and on the home folder
    // otherwise.
    Choose(StartFolder().isEmpty() || !QDir(StartFolder()).exists() ? QDir::homePath() : StartFolder());
}

void CSelPathSaveFilesDlg::SetStartFolder(const QString& folder) { StartFolder() = folder; }

// The path and the space line are updated together, so the space shown always belongs to the path
// shown.
void CSelPathSaveFilesDlg::SetPath(const QString& path) {
    m_path->setText(path);
    ShowSpace(path);
}

QString CSelPathSaveFilesDlg::Path() const { return m_path->text(); }
QString CSelPathSaveFilesDlg::SelectionText() const { return m_selection->text(); }
QString CSelPathSaveFilesDlg::SpaceText() const { return m_space->text(); }

void CSelPathSaveFilesDlg::Choose(const QString& folder) {
    const QModelIndex index = m_model->index(folder);
    // m_chosen holds the model's own form of the path, or is empty when the model has no index for
    // the folder. The path is set in both cases.
    m_chosen = index.isValid() ? m_model->filePath(index) : QString();
    if (index.isValid()) {
        // m_chosen is set before the current index changes, so the currentChanged handler sees a
        // match and keeps it.
        m_folders->setCurrentIndex(index);
        ScrollToChosen();
    }
    SetPath(folder);
}

void CSelPathSaveFilesDlg::ScrollToChosen() {
    const QModelIndex index = m_chosen.isEmpty() ? QModelIndex() : m_model->index(m_chosen);
    if (index.isValid()) m_folders->scrollTo(index, QAbstractItemView::PositionAtCenter);
}

void CSelPathSaveFilesDlg::ShowSpace(const QString& path) {
    const QStorageInfo volume(path);
    // An invalid volume shows 0 free and 0 total, and negative counts are clamped to 0.
    const auto free = volume.isValid() ? static_cast<uint64_t>(std::max<qint64>(volume.bytesAvailable(), 0)) : 0;
    const auto total = volume.isValid() ? static_cast<uint64_t>(std::max<qint64>(volume.bytesTotal(), 0)) : 0;
    // LoadString(312) is filled with the checked size, the free space and the volume's total.
    m_space->setText(FillText(LoadString(312), {SizeText(Selection(m_tree).checkedSize), SizeText(free), SizeText(total)}));
}

void CSelPathSaveFilesDlg::accept() {
    const std::string path = m_path->text().trimmed().toStdString();
    // The dialog hides first, so the messages and the progress dialog appear over the owner.
    hide();
    QWidget* owner = parentWidget();
    // The engine's checks in their order; a refusal ends the dialog.
    const DestinationVerdict verdict = CheckRecoveryDestination(path, m_tree, &m_device);
    // A refused destination ends the dialog with reject; the user does not come back to choose
    // another path.
    if (!verdict.ok) {
        ShowMessage(owner, MessageKind::Warning, VerdictText(verdict));
        reject();
        return;
    }
    // Declining LoadString(328) also rejects the dialog.
    if (verdict.askOnSource && !ShowMessage(owner, MessageKind::Question, LoadString(328))) {
        reject();
        return;
    }
    core::RecoveryRequest request;
    request.source = &m_device;
    request.volume = &m_tree;
    request.destination = path;
    // Here askOnSource is true only if the user agreed to save onto the source.
    request.allowOnSource = verdict.askOnSource;
    const FileSelectionStats stats = Selection(m_tree);
    // The progress dialog lives on this stack frame, and the totals are read again at this point.
    CRecoveringDlg progress(owner, stats.checkedFiles, stats.checkedSize);
    m_outcome = progress.Run(std::move(request));
    // Warns by cause: an empty selection, a destination refused at the start, or any other reason
    // through kDestNotReady.
    if (!m_outcome.Ran()) {
        // Something changed between the checks and the start.
        if (m_outcome.status == core::RecoveryStatus::NothingSelected)
            ShowMessage(owner, MessageKind::Warning, 229);
        else if (!m_outcome.destination.ok)
            ShowMessage(owner, MessageKind::Warning, VerdictText(m_outcome.destination));
        else
            ShowMessage(owner, MessageKind::Warning, QString::fromStdString(DestinationCodeMessage(kDestNotReady)));
        reject();
        return;
    }
    // The folder is remembered only after a job has run.
    SetStartFolder(m_path->text().trimmed());
    // Only a cancel cuts a file short; a file that failed is counted as failed.
    const bool cancelled = m_outcome.status == core::RecoveryStatus::Cancelled;
    // A file cut short is named only after a cancel.
    CSaveCompleteDlg result(owner, m_outcome, cancelled ? progress.UnfinishedFile() : QString());
    result.exec();
    // The base accept closes with Accepted; calling accept here would run this override again.
    QDialog::accept();
}

// ---- Saving result ----------------------------------------------------------

QString CSaveCompleteDlg::ShortPath(const QString& path) {
    // Paths over 30 characters keep their first 30 and gain "...": a 40-character path becomes 33
    // characters.
    return path.size() <= 30 ? path : path.left(30) + QStringLiteral("...");
}

CSaveCompleteDlg::CSaveCompleteDlg(QWidget* parent, const core::RecoveryOutcome& outcome, const QString& unfinished)
    : QDialog(parent), m_folder(QString::fromStdString(outcome.folder)) {
    setObjectName(QStringLiteral("saveCompleteDialog"));
    setWindowTitle(DialogText(kResultTemplate, QStringLiteral("Saving result")));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    const bool cancelled = outcome.status == core::RecoveryStatus::Cancelled;
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 18, 24, 14);
    // The title is LoadString(305) after a cancel and LoadString(306) otherwise.
    auto* title = new QLabel(LoadString(cancelled ? 305 : 306), this);
    title->setObjectName(QStringLiteral("resultTitle"));
    QFont titleFont = DesignFont(14);
    titleFont.setBold(true);
    title->setFont(titleFont);
    title->setAlignment(Qt::AlignHCenter);
    layout->addWidget(title);
    // m_lines gathers every text shown, in order; Lines returns it.
    m_lines << title->text();
    const auto line = [&](const QString& text) {
        auto* label = new QLabel(text, this);
        label->setFont(DesignFont(12));
        label->setWordWrap(true);
        label->setTextFormat(Qt::PlainText);
        layout->addWidget(label);
        m_lines << text;
    };
    if (!cancelled) {
        // The count line and the size line appear only when the job was not cancelled. The count
        // covers written, incomplete and overwritten files.
        line(FillText(LoadString(307), {QString::number(outcome.written + outcome.incomplete + outcome.overwritten)}));
        line(FillText(LoadString(308), {SizeText(outcome.bytes)}));
    }
    if (outcome.incomplete > 0) {
        line(FillText(LoadString(394), {QString::number(outcome.incomplete)}));
        auto* names = new QPlainTextEdit(this);
        names->setObjectName(QStringLiteral("incompleteFiles"));
        names->setReadOnly(true);
        names->setMaximumHeight(90);
        const QDir folder(m_folder);
        for (const IncompleteFile& file : outcome.incompleteFiles) {
            // Each name is shown relative to the result folder.
            const QString shown = folder.relativeFilePath(QString::fromStdString(file.path));
            names->appendPlainText(shown);
            m_lines << shown;
        }
        layout->addWidget(names);
    }
    if (outcome.failed > 0) line(FillText(LoadString(395), {QString::number(outcome.failed)}));
    // The conditions, when any file chosen was not good: "12 Good, 3 Overwritten".
    if (outcome.conditions[0] != std::accumulate(outcome.conditions.begin(), outcome.conditions.end(), 0)) {
        QStringList parts;
        for (size_t i = 0; i < outcome.conditions.size(); ++i)
            if (outcome.conditions[i] > 0)
                parts << QString::number(outcome.conditions[i]) + u' ' + LoadString(700 + static_cast<int>(i));
        line(FillText(LoadString(708), {parts.join(QStringLiteral(", "))}));
    }
    if (outcome.encryptedRawStreams > 0)
        line(QString::number(outcome.encryptedRawStreams) + QStringLiteral(" ") + QString::fromLatin1(kMessageEncryptedRawStream) +
             u'.');
    if (!unfinished.isEmpty()) line(LoadString(396) + u' ' + unfinished);

    // "Files are saved in: " and the folder as a link.
    auto* where = new QHBoxLayout;
    auto* saved = new QLabel(LoadString(309), this);
    saved->setFont(DesignFont(12));
    auto* link = new QLabel(this);
    link->setObjectName(QStringLiteral("pathLink"));
    link->setFont(DesignFont(12));
    // The folder is escaped so that < or & show literally. Activating the link calls OpenFolder
    // whatever the href says.
    link->setText(QStringLiteral("<a href=\"open\">%1</a>").arg(ShortPath(m_folder).toHtmlEscaped()));
    link->setToolTip(m_folder);
    link->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    connect(link, &QLabel::linkActivated, this, &CSaveCompleteDlg::OpenFolder);
    where->addWidget(saved);
    where->addWidget(link);
    where->addStretch(1);
    layout->addLayout(where);
    // This line joins the label text and the folder with no separator.
    m_lines << LoadString(309) + m_folder;

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    ApplyButtonTexts(*buttons, kResultTemplate);
    // ActionRole keeps the button from closing the dialog.
    auto* open = buttons->addButton(ControlText(kResultTemplate, 1009, QStringLiteral("Open Saved Path")),
                                    QDialogButtonBox::ActionRole);
    open->setObjectName(QStringLiteral("openSavedPath"));
    connect(open, &QPushButton::clicked, this, &CSaveCompleteDlg::OpenFolder);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    layout->addSpacing(8);
    layout->addWidget(buttons);
    setMinimumWidth(420);
}

QStringList CSaveCompleteDlg::Lines() const { return m_lines; }

void CSaveCompleteDlg::OpenFolder() {
    // The desktop's file manager through its opener; not waited for.
    if (m_folder.isEmpty() || !QProcess::startDetached(UrlOpenerProgram(), {m_folder}))
        ShowMessage(this, MessageKind::Warning, 397);
}

}  // namespace korvix::ui
