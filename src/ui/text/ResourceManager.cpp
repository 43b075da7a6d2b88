// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/text/ResourceManager.h"

#include <tinyxml2.h>

#include <QDialogButtonBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QStringDecoder>
#include <array>

namespace korvix::ui {
namespace {

// Starts as PlainResourceManager, so lookups before any translation is installed fall back to
// English. It is never null, because InstallResourceManager ignores null.
std::unique_ptr<IResourceManager>& Installed() {
    static std::unique_ptr<IResourceManager> manager = std::make_unique<PlainResourceManager>();
    return manager;
}

// The characters windows-1252 puts at 0x80-0x9F, where Latin-1 has controls
// (0 for the five unassigned codes).
constexpr std::array<char16_t, 32> kCp1252High = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// Each byte becomes one character. Bytes 0x80-0x9F go through the table, where a zero entry keeps
// the byte's own code point; every other byte is taken as Latin-1, so 0x41 gives 'A'.
QString DecodeCp1252(const QByteArray& bytes) {
    QString text;
    text.reserve(bytes.size());
    for (char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        const char16_t high = byte >= 0x80 && byte < 0xA0 ? kCp1252High[byte - 0x80] : 0;
        text.append(QChar(high != 0 ? high : char16_t{byte}));
    }
    return text;
}

// The document as UTF-8 with its declaration saying so, since tinyxml2
// reads nothing else. False when the declared encoding is unknown here.
bool ToUtf8(const QByteArray& xml, QByteArray& utf8, QString& error) {
    // Matches only an encoding attribute in an XML declaration at the very start (leading
    // whitespace allowed), quoted either way.
    static const QRegularExpression declared(R"(^\s*<\?xml[^>]*encoding\s*=\s*["']([^"']+)["'])");
    // Only the first 200 bytes are searched, read as Latin-1 so that any byte decodes; a
    // declaration beyond them is not seen and UTF-8 is assumed.
    const auto match = declared.match(QString::fromLatin1(xml.left(200)));
    // Lowercased so "UTF-8" and "Windows-1252" match the comparisons below; no declaration means
    // UTF-8.
    const QString encoding = match.hasMatch() ? match.captured(1).toLower() : QStringLiteral("utf-8");
    // UTF-8 passes through unchanged, declaration included.
    if (encoding == u"utf-8" || encoding == u"utf8") {
        utf8 = xml;
        return true;
    }
    QString text;
    if (encoding == u"windows-1252" || encoding == u"cp1252") {
        text = DecodeCp1252(xml);
    } else {
        // Any other name is left to Qt's decoders; a name Qt does not know fails with an error.
        QStringDecoder decoder(encoding.toLatin1().constData());
        if (!decoder.isValid()) {
            error = QStringLiteral("translation encoding %1 is not supported").arg(encoding);
            return false;
        }
        text = decoder.decode(xml);
        if (decoder.hasError()) {
            error = QStringLiteral("translation is not valid %1").arg(encoding);
            return false;
        }
    }
    // The declared name is rewritten to match the re-encoded bytes, so encoding="ISO-8859-1"
    // becomes encoding="utf-8".
    text.replace(match.capturedStart(1), match.capturedLength(1), QStringLiteral("utf-8"));
    utf8 = text.toUtf8();
    return true;
}

// Values keep the English table's "\n" escapes; the program shows real breaks.
QString Unescape(const char* value) {
    // A missing attribute gives "". Only the \r and \n escapes are turned into breaks, so "A\nB"
    // becomes two lines and other backslashes stay as written.
    QString text = QString::fromUtf8(value ? value : "");
    text.replace(QStringLiteral("\\r"), QStringLiteral("\r")).replace(QStringLiteral("\\n"), QStringLiteral("\n"));
    return text;
}

// False when the attribute is absent or not an integer.
bool IntAttribute(const tinyxml2::XMLElement& element, const char* name, int& value) {
    return element.QueryIntAttribute(name, &value) == tinyxml2::XML_SUCCESS;
}

// Walks nested items depth-first, parents before children, so items of submenus are keyed by the
// top menu's id.
template <typename Visit>
void ForEachMenuItem(const tinyxml2::XMLElement& parent, const Visit& visit) {
    for (auto* item = parent.FirstChildElement("menuitem"); item; item = item->NextSiblingElement("menuitem")) {
        visit(*item);
        ForEachMenuItem(*item, visit);
    }
}

std::optional<QString> Find(const auto& map, const auto& key) {
    if (auto it = map.find(key); it != map.end())
        return it->second;
    return std::nullopt;
}

}  // namespace

std::unique_ptr<XmlResourceManager> XmlResourceManager::Parse(const QByteArray& xml, QString& error) {
    QByteArray utf8;
    if (!ToUtf8(xml, utf8, error))
        return nullptr;
    tinyxml2::XMLDocument document;
    if (document.Parse(utf8.constData(), static_cast<size_t>(utf8.size())) != tinyxml2::XML_SUCCESS) {
        error = QStringLiteral("translation is not well-formed XML: %1").arg(QString::fromUtf8(document.ErrorStr()));
        return nullptr;
    }
    const tinyxml2::XMLElement* root = document.RootElement();
    if (!root || std::string_view(root->Name()) != "resource") {
        error = QStringLiteral("translation has no \"resource\" root");
        return nullptr;
    }
    auto manager = std::unique_ptr<XmlResourceManager>(new XmlResourceManager);
    (void)IntAttribute(*root, "LANGID", manager->m_languageId);
    // Only direct children of the root are read. Any element without an integer id is skipped,
    // whatever its kind, and unknown kinds are ignored.
    for (auto* element = root->FirstChildElement(); element; element = element->NextSiblingElement()) {
        const std::string_view kind = element->Name();
        int id = 0;
        if (!IntAttribute(*element, "id", id))
            continue;
        if (kind == "string") {
            // A repeated id keeps the later value.
            manager->m_strings[id] = Unescape(element->Attribute("value"));
        } else if (kind == "menu") {
            ForEachMenuItem(*element, [&](const tinyxml2::XMLElement& item) {
                int command = 0;
                // Items lacking an id or a caption add nothing.
                if (IntAttribute(item, "id", command) && item.Attribute("caption"))
                    manager->m_menuItems[{id, command}] = Unescape(item.Attribute("caption"));
            });
        } else if (kind == "dialog") {
            if (element->Attribute("caption"))
                manager->m_dialogCaptions[id] = Unescape(element->Attribute("caption"));
            // Only direct "control" children of the dialog are read.
            for (auto* control = element->FirstChildElement("control"); control;
                 control = control->NextSiblingElement("control")) {
                int controlId = 0;
                if (IntAttribute(*control, "id", controlId) && control->Attribute("caption"))
                    manager->m_controls[{id, controlId}] = Unescape(control->Attribute("caption"));
            }
        }
    }
    return manager;
}

std::optional<QString> XmlResourceManager::String(int id) const { return Find(m_strings, id); }
// Ascending, since the ids come from a std::map.
std::vector<int> XmlResourceManager::StringIds() const {
    std::vector<int> ids;
    ids.reserve(m_strings.size());
    for (const auto& entry : m_strings)
        ids.push_back(entry.first);
    return ids;
}
std::optional<QString> XmlResourceManager::MenuCaption(int menuId, int commandId) const {
    return Find(m_menuItems, std::pair{menuId, commandId});
}
std::optional<QString> XmlResourceManager::DialogCaption(int dialogId) const { return Find(m_dialogCaptions, dialogId); }
std::optional<QString> XmlResourceManager::ControlCaption(int dialogId, int controlId) const {
    return Find(m_controls, std::pair{dialogId, controlId});
}

// Null is ignored, and the current manager stays.
void InstallResourceManager(std::unique_ptr<IResourceManager> manager) {
    if (manager)
        Installed() = std::move(manager);
}

const IResourceManager& CurrentResourceManager() { return *Installed(); }

QString DialogText(int dialogId, const QString& english) {
    return CurrentResourceManager().DialogCaption(dialogId).value_or(english);
}
QString ControlText(int dialogId, int controlId, const QString& english) {
    return CurrentResourceManager().ControlCaption(dialogId, controlId).value_or(english);
}
QString MenuText(int menuId, int commandId, const QString& english) {
    return CurrentResourceManager().MenuCaption(menuId, commandId).value_or(english);
}

void ApplyButtonTexts(QDialogButtonBox& box, int dialogId) {
    // Control 1 is OK and control 2 is Cancel. A button the box lacks is skipped, and one the
    // translation gives no text keeps the toolkit's own.
    const std::pair<QDialogButtonBox::StandardButton, int> buttons[] = {{QDialogButtonBox::Ok, 1},
                                                                         {QDialogButtonBox::Cancel, 2}};
    for (const auto& [which, control] : buttons)
        if (QPushButton* button = box.button(which))
            if (auto text = CurrentResourceManager().ControlCaption(dialogId, control))
                button->setText(*text);
}

}  // namespace korvix::ui
