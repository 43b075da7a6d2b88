// SPDX-License-Identifier: GPL-3.0-or-later
// What the owner-drawn list control asks a model for. The control holds no
// data of its own: row count, every cell's value, icon, check state and
// colour come from here. Rows are zero-based model indexes, columns the
// zero-based position of a column in the control.
#pragma once

#include <QIcon>
#include <QRgb>
#include <QString>
#include <cstdint>

namespace korvix::ui {

/// How a column reads, shows and sorts its values.
enum ListColumnType : int {
    kColumnText = 0,     ///< GetText, sorted by UTF-16 code units
    kColumnSize = 1,     ///< GetNumber64 shown as SizeText
    kColumnValue = 2,    ///< GetValue shown as a number
    kColumnCustom = 3,   ///< GetCustomValue through the column's ICustomDataType
    kColumnInteger = 4,  ///< GetInteger with "%d"
    kColumnTime = 5,     ///< GetTime (FILETIME) as local date and time; empty for 0
    kColumnOptions = 6,  ///< GetText split at tabs into option boxes, bits from GetInteger; not sorted
};

inline constexpr QRgb kDefaultTextColour = 0xFF1E1E1E;

/// Check states a model answers: no box, unchecked, checked, partly checked.
inline constexpr int kNoCheckBox = -1;
inline constexpr int kCheckOff = 0;
inline constexpr int kCheckOn = 1;
inline constexpr int kCheckPartly = 2;

class IListModel {
public:
    virtual ~IListModel() = default;

    [[nodiscard]] virtual int GetRowCount() const = 0;
    /// A group caption, drawn across the list without check box.
    [[nodiscard]] virtual bool IsGroupRow(int /*row*/) const { return false; }
    /// Only the first two columns of this row are drawn.
    [[nodiscard]] virtual bool FirstColumnsOnly(int /*row*/) const { return false; }
    [[nodiscard]] virtual QString GetText(int /*row*/, int /*column*/) const { return {}; }
    [[nodiscard]] virtual uint64_t GetNumber64(int /*row*/, int /*column*/) const { return 0; }
    [[nodiscard]] virtual int64_t GetValue(int /*row*/, int /*column*/) const { return 0; }
    [[nodiscard]] virtual int Reserved6(int /*row*/) const { return 0; }
    [[nodiscard]] virtual int GetCustomValue(int /*row*/, int /*column*/) const { return 0; }
    /// Integer columns, and the option bits of an options column.
    [[nodiscard]] virtual int GetInteger(int /*row*/, int /*column*/) const { return -1; }
    /// A FILETIME: 100 ns ticks since 1601-01-01 UTC; 0 for none.
    [[nodiscard]] virtual uint64_t GetTime(int /*row*/, int /*column*/) const { return 0; }
    virtual void SetOptionBits(int /*row*/, int /*column*/, int /*bits*/) {}
    [[nodiscard]] virtual bool IsFolder(int /*row*/) const { return false; }
    /// Index into the control's icon strip; -1 none.
    [[nodiscard]] virtual int GetIcon(int /*row*/) const { return -1; }
    /// kNoCheckBox, kCheckOff, kCheckOn or kCheckPartly.
    [[nodiscard]] virtual int GetCheckState(int /*row*/) const { return kNoCheckBox; }
    virtual void SetCheckState(int /*row*/, int /*state*/) {}
    [[nodiscard]] virtual QRgb GetTextColour(int /*row*/, int /*column*/) const { return kDefaultTextColour; }
    /// What a cell's value means, shown when the mouse rests on it; empty: none.
    [[nodiscard]] virtual QString GetToolTip(int /*row*/, int /*column*/) const { return {}; }

    /// A system icon that takes the place of the strip icon (the file list);
    /// null when the row uses GetIcon.
    [[nodiscard]] virtual QIcon GetSystemIcon(int /*row*/) const { return {}; }
    /// Index into the state overlay strip drawn over the icon; -1 none.
    [[nodiscard]] virtual int GetStateOverlay(int /*row*/) const { return -1; }
};

/// Formats and orders the values of a custom column.
class ICustomDataType {
public:
    virtual ~ICustomDataType() = default;
    [[nodiscard]] virtual QString Format(int value) const = 0;
    /// Negative, zero or positive as `a` sorts before, with or after `b`.
    [[nodiscard]] virtual int Compare(int a, int b) const = 0;
};

/// The "Files Count" column: the number, or nothing for 0.
class FileCountCustomType final : public ICustomDataType {
public:
    [[nodiscard]] QString Format(int value) const override;
    [[nodiscard]] int Compare(int a, int b) const override;

    /// The one instance every file list shares.
    [[nodiscard]] static FileCountCustomType* Shared();
};

}  // namespace korvix::ui
