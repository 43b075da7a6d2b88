// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/progress/ProgressTexts.h"

namespace korvix::ui {
namespace {

QString Clock(uint64_t hours, uint64_t minutes, uint64_t seconds, bool padded) {
    return padded ? QString::asprintf("%02llu:%02llu:%02llu", static_cast<unsigned long long>(hours),
                                      static_cast<unsigned long long>(minutes), static_cast<unsigned long long>(seconds))
                  : QString::asprintf("%llu:%llu:%llu", static_cast<unsigned long long>(hours),
                                      static_cast<unsigned long long>(minutes), static_cast<unsigned long long>(seconds));
}

}  // namespace

QString PaddedDuration(uint64_t ms) {
    return Clock(ms / 3600000, (ms / 1000 % 3600) / 60, (ms / 1000 % 3600) % 60, true);
}

QString UnpaddedDuration(uint64_t ms) { return Clock(ms / 3600000, (ms / 60000) % 60, (ms / 1000) % 60, false); }

QString PaddedRemaining(uint64_t seconds) {
    const uint64_t s = seconds + 1;
    return Clock(s / 3600, (s % 3600) / 60, s % 60, true);
}

uint64_t ProgressScale(uint64_t range) {
    uint64_t scale = 1;
    while (range / scale > 1000)
        scale *= 10;
    return scale;
}

}  // namespace korvix::ui
