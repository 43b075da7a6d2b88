// SPDX-License-Identifier: GPL-3.0-or-later
// Every text of the user interface that has a number is loaded through here,
// so that an installed translation replaces it.
#pragma once

#include <QString>
#include <vector>

namespace korvix::ui {

/// The text of string `id` in the current language: the translation's text
/// when one is installed and holds it, else the built-in English text; ""
/// for a number the program does not know.
[[nodiscard]] QString LoadString(int id);

/// The built-in English text of `id` ("" when unknown).
[[nodiscard]] QString EnglishString(int id);

/// Every id that has a built-in English text, ascending: the table's and
/// the engine's (folder names, stages), which a translation covers too.
[[nodiscard]] std::vector<int> EnglishStringIds();

}  // namespace korvix::ui
