// SPDX-License-Identifier: GPL-3.0-or-later
// Command ids of the pages' buttons and the page's own messages.
#pragma once

namespace korvix::ui {

inline constexpr int kCmdHome = 7001;
inline constexpr int kCmdBack = 7002;
inline constexpr int kCmdNext = 7003;
inline constexpr int kCmdHelp = 7004;
inline constexpr int kCmdLanguage = 4112;
inline constexpr int kCmdRefresh = 158;
inline constexpr int kCmdAdvancedSettings = 159;
inline constexpr int kCmdOpenImage = 160;
inline constexpr int kCmdFullScan = 171;
inline constexpr int kCmdSelectAll = 168;
inline constexpr int kCmdDeselectAll = 169;
inline constexpr int kCmdShowMore = 102;

/// Posted by the lost partition page to itself: start the full scan.
inline constexpr int kMsgStartFullScan = 7457;

}  // namespace korvix::ui
