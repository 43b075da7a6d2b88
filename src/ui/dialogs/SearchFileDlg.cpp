// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/dialogs/SearchFileDlg.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDateTime>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTimeEdit>
#include <QVBoxLayout>

#include "fs/tree/FileProperties.h"
#include "platform/FileTime.h"
#include "search/filter/FileSearch.h"
#include "search/filter/MaskSyntax.h"
#include "ui/text/MessageBoxes.h"
#include "ui/text/ResourceManager.h"
#include "ui/text/Strings.h"

namespace korvix::ui {
namespace {

// The message id used for both a refused mask and an empty result.
constexpr int kNoFilesMatching = 201;
// Every panel gets this fixed width, so showing or hiding panels changes only the dialog's height.
constexpr int kPanelWidth = 380;
// The sub panels are indented by this much past their check box.
constexpr int kIndent = 22;
constexpr int kMaxText = 256;
// The month count is converted to days at 30 per month in FillCriteria.
constexpr int kMaxMonths = 120;
constexpr int kMaxDays = 31;
// The value is multiplied by 1024 as a 64-bit number in FillCriteria, so the largest value, 1e9
// KB, gives 1.024e12 bytes with no overflow.
constexpr int kMaxKb = 1'000'000'000;
constexpr int64_t kSecondsPerDay = 24 * 60 * 60;

// The panels' templates, for their translated texts.
constexpr int kBasicTemplate = 257;
// Template ids are passed with a control id to ControlText, together with the English text of each
// control.
constexpr int kTypeCheckTemplate = 258;
constexpr int kDateCheckTemplate = 259;
constexpr int kSizeCheckTemplate = 260;
constexpr int kOtherCheckTemplate = 261;
constexpr int kDateTemplate = 253;
constexpr int kSizeTemplate = 254;
constexpr int kOtherTemplate = 256;

// The name is empty when the node has no properties or no name. section() stops at the first NUL,
// so a stored "a.txt\0x" of length 7 yields "a.txt".
QString NameOf(const CFileNode& node) {
    const IFileProperties* properties = node.GetProperties();
    if (!properties || !properties->GetName()) return {};
    return QString::fromUtf16(properties->GetName(), properties->GetNameLength()).section(QChar(0), 0, 0);
}

// Unlike the view in the find dialog, this copies the characters into a string it owns.
std::u16string ToU16(const QString& text) {
    return {reinterpret_cast<const char16_t*>(text.utf16()), static_cast<size_t>(text.size())};
}

QLabel* Static(QWidget* parent, const QString& text) { return new QLabel(text, parent); }

}  // namespace

// Seconds since the Unix epoch are shifted by kFileTimeEpochToUnix and scaled to ticks. Times
// before the file-time epoch clamp to 0.
uint64_t ToFileTime(const QDateTime& time) {
    const int64_t seconds = time.toSecsSinceEpoch() + kFileTimeEpochToUnix;
    return seconds < 0 ? 0 : static_cast<uint64_t>(seconds) * kFileTimeTicksPerSecond;
}

// Ancestors are prefixed with '\' while walking up; any ancestor named "Root" is left out. For
// example, "b.txt" in "dir" under "Root" gives "dir\b.txt".
QString NodePath(const CFileNode& node) {
    QString path = NameOf(node);
    for (const CFileNode* up = node.GetParent(); up; up = up->GetParent()) {
        const QString name = NameOf(*up);
        if (name != u"Root") path = name + u'\\' + path;
    }
    return path;
}

// results is the caller's vector; Confirm writes to it only when a search finds something.
CSearchFileDlg::CSearchFileDlg(QWidget* parent, CFileNode* defaultPlace, CFileSystemNode* root,
                               std::vector<CFileNode*>& results, std::vector<FileTypeEntry> types)
    : QDialog(parent), m_root(root), m_results(results), m_typeEntries(std::move(types)) {
    setObjectName(QStringLiteral("searchFileDialog"));
    setWindowTitle(LoadString(200));
    m_layout = new QVBoxLayout(this);
    // The dialog's layout has no margins or spacing; each panel's own layout provides them.
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    // The dialog is as tall as its shown panels.
    m_layout->setSizeConstraint(QLayout::SetFixedSize);

    BuildBasic(defaultPlace);
    // Toggling the check box shows or hides the panel numbered one above its own, which the Build
    // call right after each addCheck adds. It flips the panel's current state instead of reading
    // the box, so the two stay in step only because sub panels start hidden and boxes start
    // unchecked.
    const auto addCheck = [this](Panel panel, const char* name, int templateId, int controlId, const QString& english) {
        QWidget* widget = AddPanel(panel, name);
        auto* check = new QCheckBox(ControlText(templateId, controlId, english), widget);
        check->setObjectName(QString::fromLatin1(name) + QStringLiteral("Box"));
        auto* layout = new QHBoxLayout(widget);
        layout->setContentsMargins(10, 3, 10, 3);
        layout->addWidget(check);
        const int below = panel + 1;
        connect(check, &QCheckBox::toggled, this, [this, below] { SetPanelShown(below, !PanelShown(below)); });
        return check;
    };
    // AddPanel appends to the layout, so the call order here is the top-to-bottom order of the
    // panels.
    m_typeCheck = addCheck(kTypeCheck, "typeCheck", kTypeCheckTemplate, 1104, QStringLiteral("Type"));
    BuildType();
    m_dateCheck = addCheck(kDateCheck, "dateCheck", kDateCheckTemplate, 1106, QStringLiteral("Date"));
    BuildDate();
    m_sizeCheck = addCheck(kSizeCheck, "sizeCheck", kSizeCheckTemplate, 1107, QStringLiteral("Size"));
    BuildSize();
    m_otherCheck = addCheck(kOtherCheck, "otherCheck", kOtherCheckTemplate, 1108, QStringLiteral("Other Parameters:"));
    BuildOther();

    QWidget* buttons = AddPanel(kButtons, "buttonsPanel");
    m_ok = new QPushButton(ControlText(262, 1, QStringLiteral("OK")), buttons);
    m_ok->setObjectName(QStringLiteral("ok"));
    m_ok->setDefault(true);
    auto* cancel = new QPushButton(ControlText(262, 2, QStringLiteral("Cancel")), buttons);
    cancel->setObjectName(QStringLiteral("cancel"));
    auto* row = new QHBoxLayout(buttons);
    row->setContentsMargins(10, 8, 10, 10);
    row->addStretch(1);
    row->addWidget(m_ok);
    row->addWidget(cancel);
    connect(m_ok, &QPushButton::clicked, this, [this] { Confirm(); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    // The sub panels are hidden after everything is built, so the dialog opens showing only the
    // basic panel, the four check rows and the buttons.
    for (int panel : {kType, kDate, kSize, kOther}) SetPanelShown(panel, false);
    m_name->setFocus();
}

QWidget* CSearchFileDlg::AddPanel(Panel panel, const char* name) {
    auto* widget = new QWidget(this);
    widget->setObjectName(QString::fromLatin1(name));
    widget->setFixedWidth(kPanelWidth);
    // m_panels is indexed by Panel, which is what PanelShown and SetPanelShown look up.
    m_panels[static_cast<size_t>(panel)] = widget;
    m_layout->addWidget(widget);
    return widget;
}

bool CSearchFileDlg::PanelShown(int panel) const {
    // A panel number out of range counts as not shown.
    return panel >= 0 && panel < kPanelCount && !m_panels[static_cast<size_t>(panel)]->isHidden();
}

void CSearchFileDlg::SetPanelShown(int panel, bool shown) {
    m_panels[static_cast<size_t>(panel)]->setVisible(shown);
    // Activating at once recomputes the fixed-size layout, so the dialog grows or shrinks as soon
    // as a panel changes.
    m_layout->activate();
}

void CSearchFileDlg::BuildBasic(CFileNode* defaultPlace) {
    QWidget* panel = AddPanel(kBasic, "basicPanel");
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(10, 10, 10, 3);
    layout->addWidget(Static(panel, ControlText(kBasicTemplate, -1, QStringLiteral("File Name, part of file name or file mask:"))));
    m_name = new QLineEdit(panel);
    m_name->setObjectName(QStringLiteral("nameMask"));
    m_name->setMaxLength(kMaxText);
    layout->addWidget(m_name);
    m_autoSelect = new QCheckBox(ControlText(kBasicTemplate, 1102, QStringLiteral("Auto select files")), panel);
    m_autoSelect->setObjectName(QStringLiteral("autoSelect"));
    layout->addWidget(m_autoSelect);
    layout->addWidget(Static(panel, ControlText(kBasicTemplate, -2, QStringLiteral("Search location:"))));
    m_location = new QComboBox(panel);
    m_location->setObjectName(QStringLiteral("location"));
    layout->addWidget(m_location);
    auto* additional = Static(panel, ControlText(kBasicTemplate, -3, QStringLiteral("Additional Search Parameters:")));
    additional->setContentsMargins(0, 6, 0, 0);
    layout->addWidget(additional);

    // "(Anywhere)" is the top of the tree; then the branch below the top
    // that holds the default place; then the place itself.
    if (!defaultPlace) return;
    CFileNode* top = defaultPlace;
    while (top->GetParent()) top = top->GetParent();
    const auto add = [this](const QString& text, CFileNode* node) {
        m_location->addItem(text, QVariant::fromValue(static_cast<void*>(node)));
    };
    add(LoadString(324), top);
    // When the default place is the top, "(Anywhere)" is the only location.
    if (defaultPlace == top) return;
    CFileNode* branch = defaultPlace;
    while (branch->GetParent() != top) branch = branch->GetParent();
    add(NodePath(*branch), branch);
    // This avoids listing the same node twice. For example, a default of Root > C > Users gives
    // "(Anywhere)", "C" and "C\Users".
    if (defaultPlace != branch) add(NodePath(*defaultPlace), defaultPlace);
}

void CSearchFileDlg::BuildType() {
    QWidget* panel = AddPanel(kType, "typePanel");
    auto* layout = new QHBoxLayout(panel);
    layout->setContentsMargins(10 + kIndent, 0, 10, 3);
    m_types = new QComboBox(panel);
    m_types->setObjectName(QStringLiteral("typeList"));
    m_types->setMaxVisibleItems(16);
    // Combo indexes match m_typeEntries indexes, which FillCriteria and ChooseTypeWithExtension
    // rely on.
    for (const FileTypeEntry& entry : m_typeEntries) m_types->addItem(entry.icon, entry.name);
    layout->addWidget(m_types);
}

void CSearchFileDlg::BuildDate() {
    QWidget* panel = AddPanel(kDate, "datePanel");
    auto* grid = new QGridLayout(panel);
    grid->setContentsMargins(10 + kIndent, 0, 10, 3);
    m_dateField = new QComboBox(panel);
    m_dateField->setObjectName(QStringLiteral("dateField"));
    // The item data are the date field constants that FillCriteria reads back.
    m_dateField->addItem(LoadString(197), kDateModified);
    m_dateField->addItem(LoadString(198), kDateCreated);
    m_dateField->addItem(LoadString(199), kDateAccessed);
    grid->addWidget(m_dateField, 0, 0, 1, 4);

    const QString inLast = QStringLiteral("in last");
    // Both "in last" buttons share their English text and differ only by control id.
    m_dateLines[kInLastMonths] = new QRadioButton(ControlText(kDateTemplate, 1110, inLast), panel);
    m_months = new QSpinBox(panel);
    m_months->setRange(1, kMaxMonths);
    m_months->setObjectName(QStringLiteral("months"));
    grid->addWidget(m_dateLines[kInLastMonths], 1, 0);
    grid->addWidget(m_months, 1, 1);
    grid->addWidget(Static(panel, ControlText(kDateTemplate, -1, QStringLiteral("months"))), 1, 2);

    m_dateLines[kInLastDays] = new QRadioButton(ControlText(kDateTemplate, 1111, inLast), panel);
    m_days = new QSpinBox(panel);
    m_days->setRange(1, kMaxDays);
    m_days->setObjectName(QStringLiteral("days"));
    grid->addWidget(m_dateLines[kInLastDays], 2, 0);
    grid->addWidget(m_days, 2, 1);
    grid->addWidget(Static(panel, ControlText(kDateTemplate, -2, QStringLiteral("days"))), 2, 2);

    m_dateLines[kFromTo] = new QRadioButton(ControlText(kDateTemplate, 1112, QStringLiteral("from")), panel);
    const QDate today = QDate::currentDate();
    const auto dateEdit = [panel](const QDate& date, const char* name) {
        auto* edit = new QDateEdit(date, panel);
        edit->setObjectName(QString::fromLatin1(name));
        edit->setCalendarPopup(true);
        edit->setMinimumDate(QDate(1601, 1, 2));
        return edit;
    };
    const auto timeEdit = [panel](const QTime& time, const char* name) {
        auto* edit = new QTimeEdit(time, panel);
        edit->setObjectName(QString::fromLatin1(name));
        edit->setDisplayFormat(QStringLiteral("HH:mm:ss"));
        return edit;
    };
    m_fromDate = dateEdit(today, "fromDate");
    m_fromTime = timeEdit(QTime(0, 0), "fromTime");
    m_toDate = dateEdit(today, "toDate");
    // By default the range covers the whole of today.
    m_toTime = timeEdit(QTime(23, 59, 59), "toTime");
    grid->addWidget(m_dateLines[kFromTo], 3, 0);
    grid->addWidget(m_fromDate, 3, 1);
    grid->addWidget(m_fromTime, 3, 2);
    grid->addWidget(Static(panel, ControlText(kDateTemplate, -3, QStringLiteral("up to"))), 4, 0, Qt::AlignRight);
    grid->addWidget(m_toDate, 4, 1);
    grid->addWidget(m_toTime, 4, 2);
    grid->setColumnStretch(3, 1);
    // m_dateLines is indexed by DateChoice, so a line's index converts back to its choice. Only
    // the button being turned on acts.
    for (size_t line = 0; line < m_dateLines.size(); ++line)
        connect(m_dateLines[line], &QRadioButton::toggled, this, [this, line](bool on) {
            if (on) ChooseDateLine(static_cast<DateChoice>(line));
        });
    // The dialog starts with "in last ... months" chosen.
    ChooseDateLine(kInLastMonths);
}

void CSearchFileDlg::ChooseDateLine(DateChoice choice) {
    // Setting a radio button unchecks the others in the same panel. When it is called from the
    // toggled handler, the button is already checked, so no second toggle follows.
    m_dateLines[static_cast<size_t>(choice)]->setChecked(true);
    m_months->setEnabled(choice == kInLastMonths);
    m_days->setEnabled(choice == kInLastDays);
    // Only the from/to line enables its four edits.
    for (QWidget* edit : std::initializer_list<QWidget*>{m_fromDate, m_fromTime, m_toDate, m_toTime})
        edit->setEnabled(choice == kFromTo);
}

void CSearchFileDlg::BuildSize() {
    QWidget* panel = AddPanel(kSize, "sizePanel");
    auto* layout = new QHBoxLayout(panel);
    layout->setContentsMargins(10 + kIndent, 0, 10, 3);
    m_sizeMode = new QComboBox(panel);
    m_sizeMode->setObjectName(QStringLiteral("sizeMode"));
    m_sizeMode->addItem(LoadString(202), kSizeSmallerThan);
    m_sizeMode->addItem(LoadString(203), kSizeBiggerThan);
    m_sizeKb = new QSpinBox(panel);
    m_sizeKb->setObjectName(QStringLiteral("sizeKb"));
    // 0 KB is allowed, for use with either size mode.
    m_sizeKb->setRange(0, kMaxKb);
    m_sizeKb->setGroupSeparatorShown(true);
    layout->addWidget(m_sizeMode);
    layout->addWidget(m_sizeKb, 1);
    layout->addWidget(Static(panel, ControlText(kSizeTemplate, -1, QStringLiteral("KB"))));
}

void CSearchFileDlg::BuildOther() {
    QWidget* panel = AddPanel(kOther, "otherPanel");
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(10 + kIndent, 0, 10, 3);
    m_caseSensitive = new QCheckBox(ControlText(kOtherTemplate, 1125, QStringLiteral("Case sensitive")), panel);
    m_caseSensitive->setObjectName(QStringLiteral("caseSensitive"));
    m_includeEncrypted = new QCheckBox(ControlText(kOtherTemplate, 1126, QStringLiteral("Include encrypted files")), panel);
    m_includeEncrypted->setChecked(true);
    // The box stays checked while hidden, so FillCriteria passes true whenever the Other panel is
    // on.
    m_includeEncrypted->hide();  // encrypted files are always included
    layout->addWidget(m_caseSensitive);
}

bool CSearchFileDlg::ChooseTypeWithExtension(const QString& extension) {
    // The search starts at 2 to skip the two "*" entries, and the mask is matched piece by piece
    // ignoring case: ".JPG" finds ".jpg;.jpeg". The first such group in name order wins.
    for (size_t i = 2; i < m_typeEntries.size(); ++i)
        if (m_typeEntries[i].mask.split(u';').contains(extension, Qt::CaseInsensitive)) {
            m_types->setCurrentIndex(static_cast<int>(i));
            return true;
        }
    return false;
}

QString CSearchFileDlg::Description() const {
    // With the type box on, the type's name is given; otherwise the mask, with "*" for empty.
    if (m_typeCheck->isChecked()) return m_types->currentText();
    return m_name->text().isEmpty() ? QStringLiteral("*") : m_name->text();
}

bool CSearchFileDlg::FillCriteria(SearchCriteria& criteria) const {
    criteria.nameMask = m_name->text().isEmpty() ? std::u16string(u"*") : ToU16(m_name->text());
    criteria.autoSelect = m_autoSelect->isChecked();
    // The location is null when the box is empty.
    criteria.place = static_cast<CFileNode*>(m_location->currentData().value<void*>());
    // The criteria bits are reset, then one is set for each check box that is on.
    criteria.criteria = 0;
    if (m_typeCheck->isChecked()) {
        const int index = m_types->currentIndex();
        // An invalid type index fails the fill; Confirm then returns false and the dialog stays
        // open with no message.
        if (index < 0 || static_cast<size_t>(index) >= m_typeEntries.size()) return false;
        criteria.criteria |= kCriteriaType;
        criteria.typeMask = ToU16(m_typeEntries[static_cast<size_t>(index)].mask);
        criteria.typeText = ToU16(m_typeEntries[static_cast<size_t>(index)].name);
    }
    if (m_dateCheck->isChecked()) {
        criteria.criteria |= kCriteriaDate;
        criteria.dateField = m_dateField->currentData().toUInt();
        const QDateTime now = QDateTime::currentDateTimeUtc();
        if (m_dateLines[kInLastMonths]->isChecked()) {
            if (!m_months->hasAcceptableInput()) return false;
            // A month counts as 30 days back from the current UTC time; for example, 2 months
            // reaches 60 days back.
            criteria.dateFrom = ToFileTime(now.addSecs(-int64_t{m_months->value()} * 30 * kSecondsPerDay));
            criteria.dateTo = ToFileTime(now);
        } else if (m_dateLines[kInLastDays]->isChecked()) {
            if (!m_days->hasAcceptableInput()) return false;
            criteria.dateFrom = ToFileTime(now.addSecs(-int64_t{m_days->value()} * kSecondsPerDay));
            criteria.dateTo = ToFileTime(now);
        } else {
            // Taken as given, in the local time the lists show.
            criteria.dateFrom = ToFileTime(QDateTime(m_fromDate->date(), m_fromTime->time()));
            criteria.dateTo = ToFileTime(QDateTime(m_toDate->date(), m_toTime->time()));
            // A reversed range is swapped rather than refused.
            if (criteria.dateFrom > criteria.dateTo) std::swap(criteria.dateFrom, criteria.dateTo);
        }
    }
    if (m_sizeCheck->isChecked()) {
        // hasAcceptableInput is false when the spin box's text is not a valid number in range.
        if (!m_sizeKb->hasAcceptableInput()) return false;
        criteria.criteria |= kCriteriaSize;
        criteria.sizeMode = m_sizeMode->currentData().toUInt();
        // For example, 5 KB gives a limit of 5120 bytes.
        criteria.sizeLimit = static_cast<uint64_t>(m_sizeKb->value()) * 1024;
    }
    if (m_otherCheck->isChecked()) {
        criteria.criteria |= kCriteriaOther;
        criteria.caseSensitive = m_caseSensitive->isChecked();
        criteria.includeEncrypted = m_includeEncrypted->isChecked();
    }
    return true;
}

bool CSearchFileDlg::Confirm() {
    // The same "*" substitution as FillCriteria. A refused mask closes the dialog after the
    // message and still returns true.
    const QString mask = m_name->text().isEmpty() ? QStringLiteral("*") : m_name->text();
    if (!IsAcceptableMask(ToU16(mask))) {
        ShowMessage(this, MessageKind::Information, kNoFilesMatching);
        reject();
        return true;
    }
    SearchCriteria criteria;
    // false means the dialog stays open with no message.
    if (!FillCriteria(criteria)) return false;

    // The wait cursor is restored before any message box is shown.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    std::vector<CFileNode*> found;
    const bool compiled = CompileSearchCriteria(criteria);
    // A failed compile or a missing place leaves found empty, which gives the no-match message
    // below.
    if (compiled && criteria.place) SearchFiles(criteria, m_root, found);
    QApplication::restoreOverrideCursor();
    if (found.empty()) {
        ShowMessage(this, MessageKind::Information, kNoFilesMatching);
        reject();
        return true;
    }
    // m_results is replaced only when something was found; on cancel or no match the caller's
    // vector is untouched.
    m_results = std::move(found);
    accept();
    return true;
}

}  // namespace korvix::ui
