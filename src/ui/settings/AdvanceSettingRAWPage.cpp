// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/settings/AdvanceSettingRAWPage.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMimeDatabase>
#include <QTreeWidget>
#include <algorithm>
#include <climits>
#include <utility>

#include "search/raw/RawTypeRegistry.h"
#include "ui/models/FileListModel.h"
#include "ui/text/Fonts.h"
#include "ui/text/ResourceManager.h"
#include "ui/text/Strings.h"

namespace korvix::ui {
namespace {

constexpr int kTemplate = 300;
// Each type item keeps its registry id under this role, and group items carry none; Load and Store
// read the id back to match settings.selectedRawTypes.
constexpr int kTypeRole = Qt::UserRole + 1;

struct Group {
    int textId;
    const char* sampleName;  // a file whose icon stands for the group
};

// The groups in display order. A registry type is shown only under the group whose textId equals
// its groupTextId, so a type with any other group id gets no item.
constexpr Group kGroups[] = {
    {173, "file.bmp"}, {174, "file.doc"}, {175, "file.zip"},
    {176, "file.mp3"}, {177, "file.eml"}, {178, "file.mdb"},
};

// Looks only at the name's extension and never opens a file; an unknown extension yields the
// database's default type, which counts as unknown. The database is built once and reused.
bool KnownFileType(const QString& fileName) {
    static const QMimeDatabase mimes;
    return !mimes.mimeTypeForFile(fileName, QMimeDatabase::MatchExtension).isDefault();
}

QLabel* BoldLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setFont(DesignFont(12, true));
    return label;
}

}  // namespace

CAdvanceSettingRAWPage::CAdvanceSettingRAWPage(QWidget* parent)
    : QWidget(parent),
      m_recoverRaw(new QCheckBox(ControlText(kTemplate, 1152, QStringLiteral("Recover RAW files:")), this)),
      m_rawOnly(new QCheckBox(ControlText(kTemplate, 1025, QStringLiteral("Recover RAW files only")), this)),
      m_maxSize(new QLineEdit(this)),
      m_types(new QTreeWidget(this)) {
    setObjectName(QStringLiteral("rawSettingsPage"));
    m_recoverRaw->setObjectName(QStringLiteral("recoverRaw"));
    m_rawOnly->setObjectName(QStringLiteral("rawOnly"));
    m_maxSize->setObjectName(QStringLiteral("maxSize"));
    m_types->setObjectName(QStringLiteral("rawTypes"));
    m_recoverRaw->setFont(DesignFont(12, true));
    m_rawOnly->setFont(DesignFont(12, true));
    m_maxSize->setMaximumWidth(140);

    m_types->setHeaderHidden(true);
    m_types->setIconSize(QSize(16, 16));
    m_types->setMinimumHeight(260);
    for (const Group& group : kGroups) {
        auto* groupItem = new QTreeWidgetItem(m_types, {LoadString(group.textId)});
        groupItem->setIcon(0, SystemFileIcon(QString::fromLatin1(group.sampleName), false));
        // A group shows checked, partly checked or unchecked from its types,
        // and hands a click on itself down to all of them.
        groupItem->setFlags(groupItem->flags() | Qt::ItemIsUserCheckable | Qt::ItemIsAutoTristate);
        for (const RawTypeEntry& entry : RawTypeRegistry()) {
            if (entry.groupTextId != group.textId)
                continue;
            auto* item = new QTreeWidgetItem(groupItem, {LoadString(entry.textId)});
            item->setData(0, kTypeRole, entry.id);
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            item->setCheckState(0, Qt::Unchecked);
            // The registry's extension is a view with a length, not a terminated string; an
            // extension "ABC" becomes the sample name "file.abc".
            const QString extension = QString::fromLatin1(entry.extension.data(), static_cast<qsizetype>(entry.extension.size()));
            // A type the desktop does not know looks like the rest of its group.
            const QString sample = QStringLiteral("file.") + extension.toLower();
            item->setIcon(0, KnownFileType(sample) ? SystemFileIcon(sample, false) : groupItem->icon(0));
        }
    }

    // The first group open: the user sees at once what a type looks like.
    m_types->topLevelItem(0)->setExpanded(true);

    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(12, 12, 12, 12);
    grid->addWidget(m_recoverRaw, 0, 0, 1, 3);
    grid->addWidget(new QLabel(ControlText(kTemplate, 1153, QStringLiteral("Maximal file size:")), this), 1, 0);
    grid->addWidget(m_maxSize, 1, 1);
    grid->addWidget(new QLabel(ControlText(kTemplate, 1154, QStringLiteral("Bytes.")), this), 1, 2);
    grid->addWidget(m_rawOnly, 2, 0, 1, 3);
    grid->addWidget(BoldLabel(ControlText(kTemplate, 1155, QStringLiteral("Extra Search for known file Types:")), this), 3, 0, 1, 3);
    grid->addWidget(m_types, 4, 0, 1, 3);
    grid->setColumnStretch(2, 1);

    // Unchecking the RAW search also unchecks "only", so "only" is never stored as on while the
    // search is off; the other fields then follow the box.
    connect(m_recoverRaw, &QCheckBox::toggled, this, [this](bool on) {
        if (!on)
            m_rawOnly->setChecked(false);
        UpdateEnabled();
    });
    connect(m_maxSize, &QLineEdit::editingFinished, this, &CAdvanceSettingRAWPage::NormaliseSize);
    // Every widget starts at the defaults; Load, which the dialog calls next, overwrites them with
    // the record's values.
    RestoreDefaults();
}

int64_t CAdvanceSettingRAWPage::ParseMaxSize(const QString& text) {
    qsizetype at = 0;
    while (at < text.size() && text[at].isSpace())
        ++at;
    bool negative = false;
    if (at < text.size() && (text[at] == u'-' || text[at] == u'+'))
        negative = text[at++] == u'-';
    int64_t value = 0;
    // Each step clamps at INT_MAX + 1, so any run of digits stays within int64 and still ends
    // above INT_MAX, which the last line then cuts to INT_MAX.
    for (; at < text.size() && text[at] >= u'0' && text[at] <= u'9'; ++at)
        value = std::min<int64_t>(value * 10 + (text[at].unicode() - u'0'), int64_t{INT_MAX} + 1);
    // A minus sign gives 0 whatever follows: "-5 MB" is 0.
    if (negative)
        return 0;
    // "50 MB" is fifty megabytes, not fifty bytes: a unit after the number
    // multiplies it (K, M, G decimal; KiB, MiB, GiB binary). Other text
    // after the number is ignored as before.
    const QString unit = text.mid(at).trimmed().toUpper();
    static const std::pair<const char*, int64_t> kUnits[] = {
        {"KIB", int64_t{1} << 10}, {"MIB", int64_t{1} << 20}, {"GIB", int64_t{1} << 30},
        {"KB", 1000}, {"MB", 1000 * 1000}, {"GB", 1000 * 1000 * 1000},
        {"K", 1000}, {"M", 1000 * 1000}, {"G", 1000 * 1000 * 1000},
    };
    for (const auto& [name, factor] : kUnits) {
        if (unit == QLatin1String(name)) {
            // The check comes before the multiply, so the product never passes the limit. "50 MB"
            // is 50 * 1 000 000 = 50 000 000; "3 GB" has 3 > 2147483647 / 1 000 000 000 = 2, so it
            // becomes INT_MAX.
            value = value > INT_MAX / factor ? int64_t{INT_MAX} : value * factor;
            break;
        }
    }
    // With no unit or an unknown one the plain number stays: "12 abc" gives 12, and "abc" with no
    // digits gives 0.
    return std::min<int64_t>(value, INT_MAX);
}

// Runs when editing ends, so the field shows the number Store will save: "2 KiB" becomes "2048".
void CAdvanceSettingRAWPage::NormaliseSize() { m_maxSize->setText(QString::number(ParseMaxSize(m_maxSize->text()))); }

void CAdvanceSettingRAWPage::UpdateEnabled() {
    const bool on = m_recoverRaw->isChecked();
    m_maxSize->setEnabled(on);
    m_rawOnly->setEnabled(on);
    m_types->setEnabled(on);
}

// Only the group items are set; their auto-tristate flag passes the state down to each type, and
// Store reads the types.
void CAdvanceSettingRAWPage::SetAllTypes(bool checked) {
    for (int g = 0; g < m_types->topLevelItemCount(); ++g)
        m_types->topLevelItem(g)->setCheckState(0, checked ? Qt::Checked : Qt::Unchecked);
}

// The RAW box is set before "only" because turning it off fires the handler that clears "only";
// "only" is then checked only when the search is on too.
void CAdvanceSettingRAWPage::Load(const ScanSettings& settings) {
    m_recoverRaw->setChecked(settings.recoverRawFiles);
    m_rawOnly->setChecked(settings.recoverRawFiles && settings.recoverRawFilesOnly);
    m_maxSize->setText(QString::number(settings.maxRawFileSize));
    for (int g = 0; g < m_types->topLevelItemCount(); ++g) {
        QTreeWidgetItem* group = m_types->topLevelItem(g);
        for (int t = 0; t < group->childCount(); ++t) {
            QTreeWidgetItem* item = group->child(t);
            const bool selected = std::ranges::find(settings.selectedRawTypes, item->data(0, kTypeRole).toInt()) !=
                                  settings.selectedRawTypes.end();
            // Types are set one by one and each group's box follows as checked, partly checked or
            // unchecked; ids in the record that match no item are ignored.
            item->setCheckState(0, selected ? Qt::Checked : Qt::Unchecked);
        }
    }
    // Called even when no box changed, since toggled fires only on a change.
    UpdateEnabled();
}

void CAdvanceSettingRAWPage::Store(ScanSettings& settings) const {
    settings.recoverRawFiles = m_recoverRaw->isChecked();
    settings.recoverRawFilesOnly = m_rawOnly->isChecked();
    // ParseMaxSize never returns a negative value, so the cast keeps the number: "-1" stores 0,
    // not a huge unsigned size.
    settings.maxRawFileSize = static_cast<uint64_t>(ParseMaxSize(m_maxSize->text()));
    // Rebuilt from the tree, so the stored order is tree order, and ids that Load found no item
    // for are dropped.
    settings.selectedRawTypes.clear();
    for (int g = 0; g < m_types->topLevelItemCount(); ++g) {
        const QTreeWidgetItem* group = m_types->topLevelItem(g);
        for (int t = 0; t < group->childCount(); ++t)
            if (group->child(t)->checkState(0) == Qt::Checked)
                settings.selectedRawTypes.push_back(group->child(t)->data(0, kTypeRole).toInt());
    }
}

void CAdvanceSettingRAWPage::RestoreDefaults() {
    m_maxSize->setText(QStringLiteral("50000000"));
    m_recoverRaw->setChecked(true);
    m_rawOnly->setChecked(false);
    SetAllTypes(true);
    UpdateEnabled();
}

}  // namespace korvix::ui
