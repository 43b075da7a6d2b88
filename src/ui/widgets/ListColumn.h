// SPDX-License-Identifier: GPL-3.0-or-later
// One column of the list control, as the page set it up.
#pragma once

#include <QString>

#include "ui/models/ListModel.h"

namespace korvix::ui {

struct ListColumn {
    static constexpr int kMinWidth = 30;

    QString title;
    int type = kColumnText;              ///< ListColumnType
    int width = 100;                     ///< pixels, at least kMinWidth and titleWidth
    int requestedWidth = 100;            ///< as the page asked; fitting starts from it
    int titleWidth = kMinWidth;          ///< what the title needs to show whole
    QString tip;                         ///< the title's tooltip: what the column counts
    ICustomDataType* custom = nullptr;   ///< for kColumnCustom; not owned
    bool visible = true;
    int modelColumn = 0;                 ///< the column number the model is asked with
};

}  // namespace korvix::ui
