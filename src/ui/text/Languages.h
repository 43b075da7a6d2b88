// SPDX-License-Identifier: GPL-3.0-or-later
// The user-interface language: the table of languages the program knows,
// choosing one (the saved choice or the system's), installing its
// translation, and the language menu of the page header.
#pragma once

#include <QString>
#include <cstdint>

class QWidget;

namespace korvix::ui {

/// One row of the language table, picked by a 16-bit language id.
struct LanguageRow {
    uint16_t appliedId;  ///< the id applied (1033 English, 1031 German...)
    const char* localeName;
    int resourceId;  ///< the translation's resource number; 0 for the built-in English
    const char* code;  ///< shown in the header: "EN", "DE"...
};

/// The row for `languageId`: by its primary part (low 10 bits) and, for
/// Chinese, by the range of the whole id. Unknown languages give English.
[[nodiscard]] const LanguageRow& LanguageRowFor(uint16_t languageId);

/// The language id of a locale name such as "de_DE.UTF-8" or "zh_TW"
/// (primary | sublanguage << 10); English for "C" and unknown languages.
[[nodiscard]] uint16_t LanguageIdForLocaleName(const QString& name);

/// The system's language as a 16-bit language id: that of the locale of
/// messages (LC_ALL, LC_MESSAGES, then LANG), English when none is set.
[[nodiscard]] uint16_t SystemLanguageId();

/// Chooses and applies a language; id 0 means the saved choice, or the
/// system's language when nothing was saved. The header code follows the
/// choice even when applying it fails (the previous texts then stay).
bool SelectLanguage(uint32_t languageId);

/// Installs the texts of one language: the built-in English without a
/// resource, else the translation file of `resourceId`. False when that
/// file is missing or not a well-formed translation.
bool SetLanguage(uint16_t languageId, const char* localeName, int resourceId);

/// The two-letter code of the chosen language and the id last applied.
[[nodiscard]] QString CurrentLanguageCode();
[[nodiscard]] uint16_t AppliedLanguageId();

/// The saved choice, "nSelectLang" in the per-user settings (0 when none).
[[nodiscard]] uint32_t SavedLanguageChoice();

enum class LanguageMenuResult {
    Failed = 0,          ///< a language was chosen but could not be applied
    Applied = 1,         ///< the caller rebuilds its windows
    TranslationPage = 2, ///< "+Add Your Lang." opened the translation page
    NothingChosen = 3,
};

/// Command ids of the menu: language ids, and 127 for the translation page.
inline constexpr int kAddYourLanguageCommand = 127;

/// Acts on a menu choice (a language id or kAddYourLanguageCommand; 0 for
/// none); saves a language that was applied.
LanguageMenuResult ApplyLanguageMenuChoice(int command);

/// Shows the menu right-aligned under `anchor` and acts on the choice.
LanguageMenuResult ShowLanguageMenu(QWidget* anchor);

}  // namespace korvix::ui
