// SPDX-License-Identifier: GPL-3.0-or-later
// The partition layout view of the full-scan page: a light frame around the
// canvas. It shows the checked partitions as blocks (the list model adds
// and removes them) and tells the page which block the user clicked.
#pragma once

#include <QWidget>
#include <functional>

#include "ui/models/PartitionLayoutSelection.h"
#include "ui/widgets/CDiskBlock.h"

namespace korvix::ui {

class CPartitionLayoutFrame : public QWidget, public IPartitionLayoutSelection {
    Q_OBJECT

public:
    explicit CPartitionLayoutFrame(QWidget* parent);

    /// Title string 320 with the disk's display name.
    void SetDisk(const QString& displayName, uint64_t sectors);
    /// Title string 321 with the partition's name.
    void SetPartition(const QString& name, uint64_t sectors);
    /// A partition shown by its drive letter: string 321 naming it with string 180 ("Drive C:").
    void SetDrive(QChar letter, uint64_t sectors);

    bool AddBlock(const LayoutBlockInfo& block) override;
    bool RemoveBlock(const LayoutBlockInfo& block) override;
    void ClearBlocks();
    /// The block of list row `row` becomes the current block (-1 none).
    void SetCurrentRow(int row);
    void SetControlId(int id) { m_controlId = id; }

    [[nodiscard]] CDiskBlock* Canvas() const { return m_canvas; }

protected:
    void changeEvent(QEvent* event) override;

signals:
    /// kLayoutBlockClicked with the clicked block's list row.
    void Notify(int message, int controlId, int row);

private:
    /// Shows the title made by `text`, again after a language switch.
    void SetTitle(std::function<QString()> text, uint64_t sectors);

    CDiskBlock* m_canvas;
    std::function<QString()> m_titleText;
    uint64_t m_titleSectors = 0;
    int m_controlId = 0;
};

}  // namespace korvix::ui
