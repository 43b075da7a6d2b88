// SPDX-License-Identifier: GPL-3.0-or-later
// Whether this user may read the machine's disks: the Linux notion of the
// rights the recovery needs.
#pragma once

namespace korvix::ui {

/// True for root, or when every whole disk (at least one) opens for reading.
[[nodiscard]] bool HasRawDiskAccess();

}  // namespace korvix::ui
