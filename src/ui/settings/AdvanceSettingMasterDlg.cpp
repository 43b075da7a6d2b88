// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/settings/AdvanceSettingMasterDlg.h"

#include <QDialogButtonBox>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "ui/settings/AdvanceSettingRAWPage.h"
#include "ui/text/Fonts.h"
#include "ui/text/ResourceManager.h"
#include "ui/text/Strings.h"

namespace korvix::ui {
namespace {

// The template number under which this dialog's title, OK/Cancel texts and Default text are looked
// up; kDefaultButton is the Default button's control within it.
constexpr int kTemplate = 298;
constexpr int kDefaultButton = 1156;

}  // namespace

// The page gets this dialog as parent here and the tab widget takes it over later; it shows the
// record at once, but nothing is written back before OK.
CAdvanceSettingMasterDlg::CAdvanceSettingMasterDlg(ScanSettings& settings, QWidget* parent)
    : QDialog(parent), m_settings(settings), m_rawPage(new CAdvanceSettingRAWPage(this)) {
    setObjectName(QStringLiteral("advancedSettingsDialog"));
    setWindowTitle(DialogText(kTemplate, QStringLiteral("Adanced Setting")));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setFont(DesignFont(12));
    m_rawPage->Load(settings);

    auto* tabs = new QTabWidget(this);
    tabs->addTab(m_rawPage, LoadString(183));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    ApplyButtonTexts(*buttons, kTemplate);
    QPushButton* defaults = buttons->addButton(ControlText(kTemplate, kDefaultButton, QStringLiteral("Default")),
                                               QDialogButtonBox::ResetRole);
    defaults->setObjectName(QStringLiteral("defaultButton"));
    // Default only resets the page's widgets and leaves the record alone, so Default followed by
    // Cancel leaves the settings as they were.
    connect(defaults, &QPushButton::clicked, m_rawPage, &CAdvanceSettingRAWPage::RestoreDefaults);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tabs);
    layout->addWidget(buttons);
    resize(460, 520);
}

// Storing before QDialog::accept means the record already holds the page's values when exec()
// returns Accepted; Cancel goes straight to reject and stores nothing.
void CAdvanceSettingMasterDlg::accept() {
    m_rawPage->Store(m_settings);
    QDialog::accept();
}

}  // namespace korvix::ui
