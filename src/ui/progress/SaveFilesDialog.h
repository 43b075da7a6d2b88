// SPDX-License-Identifier: GPL-3.0-or-later
// Saving the checked files: the destination dialog, its checks and
// questions, the saving run, and the "Saving result" that follows.
#pragma once

#include <QDialog>
#include <functional>

#include "core/Recovery.h"

class QLabel;
class QLineEdit;
class QFileSystemModel;
class QTreeView;
class QPushButton;
class QPlainTextEdit;

namespace korvix::ui {

/// "Select path to save files". exec() answers Accepted after a saving run
/// (finished or cancelled), Rejected when nothing ran.
class CSelPathSaveFilesDlg final : public QDialog {
    Q_OBJECT
public:
    /// `tree` is the top of the browser's tree (non-owning), read through `device`.
    CSelPathSaveFilesDlg(QWidget* parent, IStorageDev& device, CFileSystemNode& tree);

    void SetPath(const QString& path);
    /// Selects `folder` in the tree (opening the folders above it) and takes it as the path.
    void Choose(const QString& folder);
    [[nodiscard]] QString Path() const;
    [[nodiscard]] QString SelectionText() const;
    [[nodiscard]] QString SpaceText() const;
    [[nodiscard]] QTreeView* FolderTree() const { return m_folders; }
    /// The outcome of the last run; status NotStarted before one.
    [[nodiscard]] const core::RecoveryOutcome& Outcome() const { return m_outcome; }

    /// The folder the dialog opens in: the last destination, else the home folder.
    static void SetStartFolder(const QString& folder);

public slots:
    /// OK: the checks, then the saving run and its result.
    void accept() override;

private:
    void ShowSpace(const QString& path);
    void ScrollToChosen();

    IStorageDev& m_device;
    CFileSystemNode& m_tree;
    core::RecoveryOutcome m_outcome;
    QLabel* m_selection;
    QLineEdit* m_path;
    QFileSystemModel* m_model;
    QTreeView* m_folders;
    QLabel* m_space;
    QString m_chosen;  // the folder Choose() showed last
};

/// "Saving result": what was saved, what is incomplete or failed, where.
class CSaveCompleteDlg final : public QDialog {
    Q_OBJECT
public:
    /// `unfinished` names the file a cancel cut short ("" for none).
    CSaveCompleteDlg(QWidget* parent, const core::RecoveryOutcome& outcome, const QString& unfinished);

    /// Every line shown, top to bottom (tests and the tour read them).
    [[nodiscard]] QStringList Lines() const;
    [[nodiscard]] QString Folder() const { return m_folder; }
    /// "Open Saved Path": the folder in the desktop's file manager.
    void OpenFolder();

    /// How a path is shown on the link: whole up to 30 characters, else the
    /// first 30 and "...".
    [[nodiscard]] static QString ShortPath(const QString& path);

private:
    QString m_folder;
    QStringList m_lines;
};

}  // namespace korvix::ui
