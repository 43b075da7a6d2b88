// SPDX-License-Identifier: GPL-3.0-or-later
// The "RAW" page of the advanced settings: whether files are searched by
// their signatures, their largest size, and which types, in a tree of six
// groups whose check boxes follow their types.
#pragma once

#include <QWidget>
#include <cstdint>
#include <vector>

#include "settings/ScanSettings.h"

class QCheckBox;
class QLineEdit;
class QTreeWidget;
class QTreeWidgetItem;

namespace korvix::ui {

class CAdvanceSettingRAWPage final : public QWidget {
    Q_OBJECT
public:
    explicit CAdvanceSettingRAWPage(QWidget* parent = nullptr);

    /// Shows the RAW fields of `settings`.
    void Load(const ScanSettings& settings);
    /// Writes the page's values into the RAW fields of `settings`; the
    /// selected types are the checked ones in tree order.
    void Store(ScanSettings& settings) const;
    /// Size 50 000 000, RAW search on, "only" off, every type checked.
    void RestoreDefaults();

    /// The value typed as maximal size: a signed 32-bit decimal read up to
    /// the first other character, negatives as 0; a unit alone after the
    /// number (K, KB, M, MB, G, GB decimal; KiB, MiB, GiB binary) multiplies
    /// it, up to the 32-bit limit.
    [[nodiscard]] static int64_t ParseMaxSize(const QString& text);

private:
    void UpdateEnabled();
    void NormaliseSize();
    void SetAllTypes(bool checked);

    QCheckBox* m_recoverRaw;
    QCheckBox* m_rawOnly;
    QLineEdit* m_maxSize;
    QTreeWidget* m_types;
};

}  // namespace korvix::ui
