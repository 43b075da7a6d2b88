// SPDX-License-Identifier: GPL-3.0-or-later
// The first page: the drives of the machine and the disk images the user
// gave, one to choose; Next searches it for lost partitions.
#pragma once

#include <QStringList>
#include <memory>

#include "ui/pages/BasePage.h"
#include "ui/pages/DriveList.h"

namespace korvix::ui {

class CDRPartiListModel;
class CDiskListCtrl;

/// The drive choice page shared by the editions.
class CDRPartiRecPage : public CBasePage {
    Q_OBJECT
public:
    ~CDRPartiRecPage() override;

    /// Searches `disk` (row `row` of the drive list) and pushes what it finds.
    virtual void StartSearch(int row) = 0;
    void OpenItem(int row) override { StartSearch(row); }

    [[nodiscard]] CDiskListCtrl& DriveListControl() const { return *m_list; }
    [[nodiscard]] DriveList& Drives() { return m_drives; }
    /// The disk images listed besides the machine's drives.
    [[nodiscard]] const QStringList& Images() const { return m_images; }
    /// Opens one more disk image and lists it (selected).
    bool AddImage(const QString& path);

protected:
    CDRPartiRecPage(CDRRecModeController& controller, const QStringList& images);
    void OnCommand(int command) override;
    void OnNext() override;
    void LayoutContent(const QRect& area) override;

private:
    void Refresh();
    /// The image the user picks; "" when none.
    QString ChooseImageFile();
    void FillModel();

    QStringList m_images;  // given ones and those opened since, listed again on Refresh
    DriveList m_drives;
    std::unique_ptr<CDRPartiListModel> m_model;
    CDiskListCtrl* m_list;
};

class CPartitionPartiPage final : public CDRPartiRecPage {
    Q_OBJECT
public:
    CPartitionPartiPage(CDRRecModeController& controller, const QStringList& images);
    void StartSearch(int row) override;

protected:
    void OnLanguageApplied() override;
};

}  // namespace korvix::ui
