// SPDX-License-Identifier: GPL-3.0-or-later
// Texts that follow a language switch: a widget or action shows a numbered
// text and keeps the number, so that every open window can load its texts
// again when the user picks another language.
#pragma once

class QObject;

namespace korvix::ui {

/// Shows string `id` as the text of `object` (its "text" property: labels,
/// buttons, check boxes, actions; "title" for group boxes; else the window
/// title) and keeps the number.
void SetTextId(QObject* object, int id);
/// The same for the tooltip.
void SetToolTipId(QObject* object, int id);

/// Loads again every text set through SetTextId/SetToolTipId on `root` and
/// on everything under it.
void ReloadTexts(QObject* root);

/// After a new language was installed: every window loads its numbered
/// texts again, then gets a LanguageChange event (synchronously) for the
/// texts it composes itself. Nothing without a running QApplication.
void RetranslateWindows();

}  // namespace korvix::ui
