// SPDX-License-Identifier: GPL-3.0-or-later
// The keys that move a line-based view: Home, End, Up, Down, Page Up, Page Down.
#pragma once

#include <QScrollBar>

namespace korvix::ui {

/// Moves `bar` as `key` asks; false for any other key.
inline bool ScrollByKey(QScrollBar& bar, int key) {
    switch (key) {
        case Qt::Key_Home: bar.setValue(bar.minimum()); return true;
        case Qt::Key_End: bar.setValue(bar.maximum()); return true;
        case Qt::Key_Up: bar.triggerAction(QAbstractSlider::SliderSingleStepSub); return true;
        case Qt::Key_Down: bar.triggerAction(QAbstractSlider::SliderSingleStepAdd); return true;
        case Qt::Key_PageUp: bar.triggerAction(QAbstractSlider::SliderPageStepSub); return true;
        case Qt::Key_PageDown: bar.triggerAction(QAbstractSlider::SliderPageStepAdd); return true;
        default: return false;
    }
}

}  // namespace korvix::ui
