// SPDX-License-Identifier: GPL-3.0-or-later
// "Adanced Setting": the tabs of settings pages with Default, OK and Cancel.
// OK writes the pages back into the settings record; Cancel changes nothing.
#pragma once

#include <QDialog>

#include "settings/ScanSettings.h"

namespace korvix::ui {

class CAdvanceSettingRAWPage;

class CAdvanceSettingMasterDlg final : public QDialog {
    Q_OBJECT
public:
    /// Edits `settings` (the process's record in the program).
    explicit CAdvanceSettingMasterDlg(ScanSettings& settings, QWidget* parent = nullptr);

    [[nodiscard]] CAdvanceSettingRAWPage& RawPage() const { return *m_rawPage; }

    void accept() override;

private:
    ScanSettings& m_settings;
    CAdvanceSettingRAWPage* m_rawPage;
};

}  // namespace korvix::ui
