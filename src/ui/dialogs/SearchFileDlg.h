// SPDX-License-Identifier: GPL-3.0-or-later
// "Search Files": a name mask, a type, a date range, a size limit and
// further options, each on a panel of its own that its check box shows;
// collects every matching file below the chosen place.
#pragma once

#include <QDialog>
#include <array>
#include <cstdint>
#include <vector>

#include "fs/tree/FileSystemNode.h"
#include "search/filter/SearchCriteria.h"
#include "ui/dialogs/FileTypeList.h"

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTimeEdit;
class QVBoxLayout;

namespace korvix::ui {

/// FILETIME of an instant (0 before 1601).
[[nodiscard]] uint64_t ToFileTime(const QDateTime& time);

/// "name\" for each ancestor of `node` and then its own name; an ancestor
/// named "Root" is left out.
[[nodiscard]] QString NodePath(const CFileNode& node);

class CSearchFileDlg final : public QDialog {
    Q_OBJECT
public:
    static constexpr int kDialogId = 251;
    static constexpr int kPanelCount = 10;
    enum Panel { kBasic = 0, kTypeCheck, kType, kDateCheck, kDate, kSizeCheck, kSize, kOtherCheck, kOther, kButtons };
    enum DateChoice { kInLastMonths = 0, kInLastDays, kFromTo };

    /// `results` (the browser's) receives the files found when the user
    /// confirms. `types` replaces the system's type list (tests).
    CSearchFileDlg(QWidget* parent, CFileNode* defaultPlace, CFileSystemNode* root, std::vector<CFileNode*>& results,
                   std::vector<FileTypeEntry> types = SystemFileTypes());

    /// The type text when the Type panel is ticked, else the name mask, "*"
    /// when that is empty.
    [[nodiscard]] QString Description() const;
    [[nodiscard]] bool PanelShown(int panel) const;
    [[nodiscard]] QWidget* PanelWidget(int panel) const { return m_panels[static_cast<size_t>(panel)]; }

    // The controls, for the page's tests and the screenshot tour.
    [[nodiscard]] QLineEdit& NameEdit() const { return *m_name; }
    [[nodiscard]] QCheckBox& AutoSelect() const { return *m_autoSelect; }
    [[nodiscard]] QComboBox& Location() const { return *m_location; }
    [[nodiscard]] QCheckBox& TypeCheck() const { return *m_typeCheck; }
    [[nodiscard]] QComboBox& TypeList() const { return *m_types; }
    [[nodiscard]] QCheckBox& DateCheck() const { return *m_dateCheck; }
    [[nodiscard]] QComboBox& DateField() const { return *m_dateField; }
    /// Chooses one of the three date lines (enabling only its controls).
    void ChooseDateLine(DateChoice choice);
    [[nodiscard]] QSpinBox& Months() const { return *m_months; }
    [[nodiscard]] QSpinBox& Days() const { return *m_days; }
    [[nodiscard]] QDateEdit& FromDate() const { return *m_fromDate; }
    [[nodiscard]] QTimeEdit& FromTime() const { return *m_fromTime; }
    [[nodiscard]] QDateEdit& ToDate() const { return *m_toDate; }
    [[nodiscard]] QTimeEdit& ToTime() const { return *m_toTime; }
    [[nodiscard]] QCheckBox& SizeCheck() const { return *m_sizeCheck; }
    [[nodiscard]] QComboBox& SizeMode() const { return *m_sizeMode; }
    [[nodiscard]] QSpinBox& SizeKb() const { return *m_sizeKb; }
    [[nodiscard]] QCheckBox& OtherCheck() const { return *m_otherCheck; }
    [[nodiscard]] QCheckBox& CaseSensitive() const { return *m_caseSensitive; }
    [[nodiscard]] QPushButton& OkButton() const { return *m_ok; }
    [[nodiscard]] const std::vector<FileTypeEntry>& Types() const { return m_typeEntries; }
    /// Selects the first type (after the two catch-alls) whose extensions
    /// include `extension` (".txt"); false when there is none.
    bool ChooseTypeWithExtension(const QString& extension);

    /// What OK does: validates, searches, and closes with OK (files found)
    /// or Cancel (a refused mask, nothing found: the user is told). False
    /// when a ticked panel's value is refused: the dialog stays.
    bool Confirm();

private:
    QWidget* AddPanel(Panel panel, const char* name);
    void SetPanelShown(int panel, bool shown);
    void BuildBasic(CFileNode* defaultPlace);
    void BuildType();
    void BuildDate();
    void BuildSize();
    void BuildOther();
    /// Fills `criteria` from the panels; false when a ticked panel's value
    /// is refused.
    bool FillCriteria(SearchCriteria& criteria) const;

    CFileSystemNode* m_root;
    std::vector<CFileNode*>& m_results;
    std::vector<FileTypeEntry> m_typeEntries;
    std::array<QWidget*, kPanelCount> m_panels{};
    QVBoxLayout* m_layout = nullptr;

    QLineEdit* m_name = nullptr;
    QCheckBox* m_autoSelect = nullptr;
    QComboBox* m_location = nullptr;
    QCheckBox* m_typeCheck = nullptr;
    QComboBox* m_types = nullptr;
    QCheckBox* m_dateCheck = nullptr;
    QComboBox* m_dateField = nullptr;
    std::array<QRadioButton*, 3> m_dateLines{};
    QSpinBox* m_months = nullptr;
    QSpinBox* m_days = nullptr;
    QDateEdit* m_fromDate = nullptr;
    QTimeEdit* m_fromTime = nullptr;
    QDateEdit* m_toDate = nullptr;
    QTimeEdit* m_toTime = nullptr;
    QCheckBox* m_sizeCheck = nullptr;
    QComboBox* m_sizeMode = nullptr;
    QSpinBox* m_sizeKb = nullptr;
    QCheckBox* m_otherCheck = nullptr;
    QCheckBox* m_caseSensitive = nullptr;
    QCheckBox* m_includeEncrypted = nullptr;
    QPushButton* m_ok = nullptr;
};

}  // namespace korvix::ui
