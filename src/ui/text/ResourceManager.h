// SPDX-License-Identifier: GPL-3.0-or-later
// The texts of one user-interface language: strings by number, menu item
// captions and dialog texts. The built-in English texts need no manager of
// their own; a translation file installs one that answers from its XML.
#pragma once

#include <QByteArray>
#include <QString>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QDialogButtonBox;

namespace korvix::ui {

class IResourceManager {
public:
    virtual ~IResourceManager() = default;
    /// Each answers nothing when the language has no text of its own.
    [[nodiscard]] virtual std::optional<QString> String(int id) const = 0;
    [[nodiscard]] virtual std::optional<QString> MenuCaption(int menuId, int commandId) const = 0;
    [[nodiscard]] virtual std::optional<QString> DialogCaption(int dialogId) const = 0;
    [[nodiscard]] virtual std::optional<QString> ControlCaption(int dialogId, int controlId) const = 0;
};

/// The built-in texts: answers nothing, so every caller falls back to English.
class PlainResourceManager final : public IResourceManager {
public:
    std::optional<QString> String(int) const override { return std::nullopt; }
    std::optional<QString> MenuCaption(int, int) const override { return std::nullopt; }
    std::optional<QString> DialogCaption(int) const override { return std::nullopt; }
    std::optional<QString> ControlCaption(int, int) const override { return std::nullopt; }
};

/// A translation file: root "resource" with "string", "menu" and "dialog"
/// elements. Dialog positions and styles are read past: Qt lays out dialogs.
class XmlResourceManager final : public IResourceManager {
public:
    /// Null with `error` set when `xml` is not a well-formed translation
    /// (wrong root, or an encoding this build cannot decode).
    [[nodiscard]] static std::unique_ptr<XmlResourceManager> Parse(const QByteArray& xml, QString& error);

    std::optional<QString> String(int id) const override;
    std::optional<QString> MenuCaption(int menuId, int commandId) const override;
    std::optional<QString> DialogCaption(int dialogId) const override;
    std::optional<QString> ControlCaption(int dialogId, int controlId) const override;

    [[nodiscard]] size_t StringCount() const { return m_strings.size(); }
    [[nodiscard]] std::vector<int> StringIds() const;
    /// The root's LANGID: which language the file says it holds (0 when absent).
    [[nodiscard]] int DeclaredLanguageId() const { return m_languageId; }

private:
    int m_languageId = 0;
    std::map<int, QString> m_strings;
    std::map<std::pair<int, int>, QString> m_menuItems;  // (menu, command)
    std::map<int, QString> m_dialogCaptions;
    std::map<std::pair<int, int>, QString> m_controls;  // (dialog, control)
};

/// Replaces the manager for the whole user interface; windows made after
/// this show the new texts.
void InstallResourceManager(std::unique_ptr<IResourceManager> manager);
[[nodiscard]] const IResourceManager& CurrentResourceManager();

/// A dialog's caption, a control's text or a menu item's caption in the
/// current language, `english` when the translation has none.
[[nodiscard]] QString DialogText(int dialogId, const QString& english);
[[nodiscard]] QString ControlText(int dialogId, int controlId, const QString& english);
[[nodiscard]] QString MenuText(int menuId, int commandId, const QString& english);

/// The OK (control 1) and Cancel (control 2) buttons of `box` in the texts
/// the translation gives dialog `dialogId`; the toolkit's own otherwise.
void ApplyButtonTexts(QDialogButtonBox& box, int dialogId);

}  // namespace korvix::ui
