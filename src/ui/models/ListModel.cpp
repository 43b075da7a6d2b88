// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/models/ListModel.h"

namespace korvix::ui {

QString FileCountCustomType::Format(int value) const {
    return value == 0 ? QString() : QString::number(value);
}

int FileCountCustomType::Compare(int a, int b) const {
    // Counts are never negative, so the difference cannot overflow.
    return a - b;
}

FileCountCustomType* FileCountCustomType::Shared() {
    static FileCountCustomType instance;
    return &instance;
}

}  // namespace korvix::ui
