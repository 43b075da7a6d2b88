// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/pages/RecModeController.h"

#include <QWidget>

#include "search/raw/RawTypeRegistry.h"
#include "settings/ScanSettings.h"
#include "ui/pages/BasePage.h"
#include "ui/text/DRConfig.h"
#include "ui/text/Strings.h"

namespace korvix::ui {
namespace {

// Keeps the window's pages as an owned stack in which only the top page is shown and sized to the
// frame. It also maps the recovery mode to an icon, a title and the RAW types that searches look
// for. Push, Back, Home and ReplaceTop change the stack first and show the new top before the old
// pages are handed to deleteLater. The two group ids pick the digital media types by their group
// text id.
constexpr int kGraphicsGroup = 173;
constexpr int kMultimediaGroup = 176;

}  // namespace

CDRRecModeController::~CDRRecModeController() {
    // Pages are deleted from the top down, at once rather than later.
    while (!m_pages.empty()) {
        delete m_pages.back();
        m_pages.pop_back();
    }
}

QString CDRRecModeController::GetModeIconName() const {
    switch (m_mode) {
        case kDeleted: return QStringLiteral("UNDELETE.PNG");
        case kComplete: return QStringLiteral("DamagedRecoverySmall.png");
        case kDigitalMedia: return QStringLiteral("MediaRecoverySmall.png");
        default: return QStringLiteral("LostRecoverySmall.png");
    }
}

QPixmap CDRRecModeController::GetModeIcon() const { return QPixmap(QStringLiteral(":/images/") + GetModeIconName()); }

QString CDRRecModeController::GetModeTitle() const {
    switch (m_mode) {
        case kDeleted: return LoadString(211);
        case kComplete: return LoadString(212);
        case kDigitalMedia: return LoadString(213);
        default: return LoadString(210);
    }
}

void CDRRecModeController::SetMode(int mode) {
    m_mode = mode;
    // Digital media looks for pictures and multimedia only; the other modes for every type.
    std::vector<int> types;
    // In digital media mode only entries whose groupTextId is one of the two groups are kept; any
    // other mode keeps every registered type.
    for (const RawTypeEntry& entry : RawTypeRegistry())
        if (mode != kDigitalMedia || entry.groupTextId == kGraphicsGroup || entry.groupTextId == kMultimediaGroup)
            types.push_back(entry.id);
    GetScanSettings().selectedRawTypes = types;
}

void CDRRecModeController::Push(CBasePage* page) {
    if (CBasePage* top = Top())
        top->hide();
    m_pages.push_back(page);
    ShowTop();
}

void CDRRecModeController::Back() {
    // The first page is never removed, so Back with a single page does nothing.
    if (m_pages.size() < 2)
        return;
    CBasePage* removed = m_pages.back();
    m_pages.pop_back();
    removed->hide();
    ShowTop();
    Destroy(removed);
}

void CDRRecModeController::Home() {
    if (m_pages.size() < 2)
        return;
    // With four pages, the three above the first are copied out and hidden, then destroyed top
    // first once the first page is shown again.
    std::vector<CBasePage*> above(m_pages.begin() + 1, m_pages.end());
    m_pages.resize(1);
    for (CBasePage* page : above)
        page->hide();
    ShowTop();
    for (auto it = above.rbegin(); it != above.rend(); ++it)
        Destroy(*it);
}

void CDRRecModeController::ReplaceTop(CBasePage* page) {
    CBasePage* old = Top();
    // The old top is popped before Push, so Push hides the page below it and the depth stays the
    // same; on an empty stack the page is only pushed.
    if (old) {
        m_pages.pop_back();
        old->hide();
    }
    Push(page);
    if (old)
        Destroy(old);
}

void CDRRecModeController::LayoutTop() {
    if (CBasePage* top = Top())
        top->setGeometry(m_frame->rect());
}

void CDRRecModeController::ShowTop() {
    CBasePage* top = Top();
    if (!top)
        return;
    // Sized on every show, because the window may have been resized while this page was hidden and
    // LayoutTop sizes only the top page.
    top->setGeometry(m_frame->rect());
    top->show();
    top->raise();
    top->update();
    // The keyboard goes on where the step is: the page's list (its focus proxy).
    top->setFocus(Qt::OtherFocusReason);
}

void CDRRecModeController::Destroy(CBasePage* page) {
    // Later, not now: the page may be inside the handler of its own button.
    page->deleteLater();
}

QString PartitionRecModeController::GetModeTitle() const { return GetConfig().GetProductName(); }

void PartitionRecModeController::SetMode(int mode) {
    m_mode = mode;
    // Every RAW type is selected whatever the mode, unlike the base class's digital media filter.
    GetScanSettings().selectedRawTypes = AllRawTypeIds();
}

}  // namespace korvix::ui
