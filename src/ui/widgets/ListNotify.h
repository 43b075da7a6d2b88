// SPDX-License-Identifier: GPL-3.0-or-later
// The notifications the list control and the layout view send their page.
#pragma once

namespace korvix::ui {

inline constexpr int kListDoubleClick = 1585;     ///< row: the model row double-clicked
inline constexpr int kListRightClick = 7225;      ///< row: the model row right-clicked
inline constexpr int kListEnter = 7226;           ///< row: the selected model row
inline constexpr int kListBackspace = 7227;       ///< row: -1
inline constexpr int kListSelectionMoved = 7228;  ///< row: the newly selected model row
inline constexpr int kLayoutBlockClicked = 3235;  ///< row: the list row of the clicked block

}  // namespace korvix::ui
