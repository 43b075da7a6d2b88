// SPDX-License-Identifier: GPL-3.0-or-later
// The stack of pages in the main window and the recovery mode. The stack
// owns its pages: popping one destroys it and what it owns, so going back
// and forward again repeats the search or the build.
#pragma once

#include <QPixmap>
#include <QString>
#include <vector>

class QWidget;

namespace korvix::ui {

class CBasePage;

class CDRRecModeController {
public:
    enum Mode { kDeleted = 0, kComplete = 1, kLostPartition = 2, kDigitalMedia = 3 };

    explicit CDRRecModeController(QWidget* frame) : m_frame(frame) {}
    virtual ~CDRRecModeController();
    CDRRecModeController(const CDRRecModeController&) = delete;
    CDRRecModeController& operator=(const CDRRecModeController&) = delete;

    /// The PNG resource name of the mode's icon.
    [[nodiscard]] virtual QString GetModeIconName() const;
    [[nodiscard]] QPixmap GetModeIcon() const;
    [[nodiscard]] virtual QString GetModeTitle() const;
    /// Stores the mode and picks the RAW types its searches look for.
    virtual void SetMode(int mode);
    [[nodiscard]] int Mode() const { return m_mode; }

    /// Hides the top page and shows `page` (made as a child of Frame()) on top.
    void Push(CBasePage* page);
    /// Removes the top page (never the first) and shows the one below.
    void Back();
    /// Shows the first page and destroys every page above it.
    void Home();
    /// Puts `page` in place of the top page, which is destroyed.
    void ReplaceTop(CBasePage* page);
    /// Sizes the top page to the window (after a resize).
    void LayoutTop();

    [[nodiscard]] CBasePage* Top() const { return m_pages.empty() ? nullptr : m_pages.back(); }
    [[nodiscard]] size_t Depth() const { return m_pages.size(); }
    [[nodiscard]] QWidget* Frame() const { return m_frame; }

protected:
    int m_mode = kLostPartition;

private:
    void ShowTop();
    static void Destroy(CBasePage* page);

    QWidget* m_frame;
    std::vector<CBasePage*> m_pages;  // owned; the last on top
};

/// This edition: always lost-partition recovery, named after the product.
class PartitionRecModeController final : public CDRRecModeController {
public:
    using CDRRecModeController::CDRRecModeController;
    [[nodiscard]] QString GetModeTitle() const override;
    void SetMode(int mode) override;
};

}  // namespace korvix::ui
