// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/text/Languages.h"

#include <QActionGroup>
#include <QFile>
#include <QLocale>
#include <QMenu>
#include <QWidget>
#include <array>
#include <utility>

#include "ui/text/DRConfig.h"
#include "ui/text/ResourceManager.h"
#include "ui/text/UiSettings.h"

namespace korvix::ui {
namespace {

struct Row {
    uint16_t primary;
    LanguageRow row;
};

constexpr LanguageRow kSimplifiedChinese = {2052, "chs", 146, "CN"};
constexpr LanguageRow kTraditionalChinese = {1028, "cht", 150, "ZH"};
constexpr LanguageRow kEnglish = {1033, "english", 0, "EN"};

constexpr std::array<Row, 12> kRows = {{
    {7, {1031, "german", 147, "DE"}},
    {9, kEnglish},
    {10, {1034, "spanish", 148, "ES"}},
    {12, {1036, "french", 149, "FR"}},
    {14, {1038, "hungary", 162, "HU"}},
    {16, {1040, "italian", 151, "IT"}},
    {17, {1041, "japanese", 152, "JP"}},
    {19, {1043, "dutch", 153, "NL"}},
    {21, {1045, "polish", 164, "PL"}},
    {22, {1046, "portuguese", 154, "PT"}},
    {25, {1049, "russian", 163, "RU"}},
    {31, {1055, "turkey", 155, "TR"}},
}};

// The menu in its order; each entry names itself in its own language.
constexpr std::array<std::pair<int, const char*>, 11> kMenu = {{
    {9, "English"},
    {10, "Español"},
    {22, "Português"},
    {16, "Italiano"},
    {7, "Deutsch"},
    {12, "Français"},
    {17, "日本語"},
    {19, "Nederlands"},
    {31, "Türkçe"},
    {2052, "简体中文"},
    {1028, "繁体中文"},
}};

// The menu's own entry, not a numbered text: number 127 is a file type's name.
constexpr char kAddYourLanguageText[] = "+Add Your Lang.";

QString g_code = QStringLiteral("EN");
uint16_t g_applied = 1033;

// Primary language ids of the languages the table knows, plus a few that
// must fall back to English rather than be mistaken for one of them.
uint16_t PrimaryOf(QLocale::Language language) {
    switch (language) {
        case QLocale::Chinese: return 4;
        case QLocale::German: return 7;
        case QLocale::English: return 9;
        case QLocale::Spanish: return 10;
        case QLocale::French: return 12;
        case QLocale::Hungarian: return 14;
        case QLocale::Italian: return 16;
        case QLocale::Japanese: return 17;
        case QLocale::Korean: return 18;
        case QLocale::Dutch: return 19;
        case QLocale::Polish: return 21;
        case QLocale::Portuguese: return 22;
        case QLocale::Russian: return 25;
        case QLocale::Turkish: return 31;
        default: return 0;
    }
}

QLocale LocaleOf(uint16_t appliedId) {
    switch (appliedId) {
        case 2052: return QLocale(QLocale::Chinese, QLocale::SimplifiedChineseScript, QLocale::China);
        case 1028: return QLocale(QLocale::Chinese, QLocale::TraditionalChineseScript, QLocale::Taiwan);
        case 1031: return QLocale(QLocale::German, QLocale::Germany);
        case 1034: return QLocale(QLocale::Spanish, QLocale::Spain);
        case 1036: return QLocale(QLocale::French, QLocale::France);
        case 1038: return QLocale(QLocale::Hungarian, QLocale::Hungary);
        case 1040: return QLocale(QLocale::Italian, QLocale::Italy);
        case 1041: return QLocale(QLocale::Japanese, QLocale::Japan);
        case 1043: return QLocale(QLocale::Dutch, QLocale::Netherlands);
        case 1045: return QLocale(QLocale::Polish, QLocale::Poland);
        case 1046: return QLocale(QLocale::Portuguese, QLocale::Brazil);
        case 1049: return QLocale(QLocale::Russian, QLocale::Russia);
        case 1055: return QLocale(QLocale::Turkish, QLocale::Turkey);
        default: return QLocale(QLocale::English, QLocale::UnitedStates);
    }
}

}  // namespace

const LanguageRow& LanguageRowFor(uint16_t languageId) {
    const uint16_t primary = languageId & 0x3FF;
    if (primary == 4)
        return languageId >= 2048 && languageId <= 3071 ? kSimplifiedChinese : kTraditionalChinese;
    for (const Row& row : kRows)
        if (row.primary == primary)
            return row.row;
    return kEnglish;
}

uint16_t SystemLanguageId() {
    const QLocale system = QLocale::system();
    const uint16_t primary = PrimaryOf(system.language());
    if (primary == 0)
        return 1033;
    uint16_t sublanguage = 1;
    if (primary == 4) {
        const bool simplified = system.script() == QLocale::SimplifiedChineseScript ||
                                (system.script() == QLocale::AnyScript && system.territory() != QLocale::Taiwan &&
                                 system.territory() != QLocale::HongKong && system.territory() != QLocale::Macao);
        sublanguage = simplified ? 2 : 1;
    }
    return static_cast<uint16_t>(primary | sublanguage << 10);
}

uint32_t SavedLanguageChoice() { return UserSetting(QStringLiteral("nSelectLang"), 0U).toUInt(); }

bool SelectLanguage(uint32_t languageId) {
    uint32_t id = languageId;
    if ((id & 0xFFFF) == 0) {
        id = SavedLanguageChoice();
        if ((id & 0xFFFF) == 0)
            id = SystemLanguageId();
    }
    const LanguageRow& row = LanguageRowFor(static_cast<uint16_t>(id));
    g_code = QString::fromLatin1(row.code);
    return SetLanguage(row.appliedId, row.localeName, row.resourceId);
}

bool SetLanguage(uint16_t languageId, const char* localeName, int resourceId) {
    (void)localeName;  // the C library's locale stays "C": numbers keep their dots in every language
    std::unique_ptr<IResourceManager> manager;
    if (resourceId != 0) {
        QFile file(QStringLiteral(":/translations/%1.xml").arg(resourceId));
        if (!file.open(QIODevice::ReadOnly))
            return false;
        QString error;
        manager = XmlResourceManager::Parse(file.readAll(), error);
        if (!manager)
            return false;
    } else {
        manager = std::make_unique<PlainResourceManager>();
    }
    InstallResourceManager(std::move(manager));
    QLocale::setDefault(LocaleOf(languageId));
    g_applied = languageId;
    return true;
}

QString CurrentLanguageCode() { return g_code; }
uint16_t AppliedLanguageId() { return g_applied; }

LanguageMenuResult ApplyLanguageMenuChoice(int command) {
    if (command == kAddYourLanguageCommand) {
        OpenConfigPage(GetConfig().GetTranslationPage());
        return LanguageMenuResult::TranslationPage;
    }
    if (command <= 0)
        return LanguageMenuResult::NothingChosen;
    if (!SelectLanguage(static_cast<uint32_t>(command)))
        return LanguageMenuResult::Failed;
    SetUserSetting(QStringLiteral("nSelectLang"), command);
    return LanguageMenuResult::Applied;
}

LanguageMenuResult ShowLanguageMenu(QWidget* anchor) {
    QMenu menu(anchor);
    menu.setObjectName(QStringLiteral("languageMenu"));
    // One language among many: radio marks, the current one chosen.
    auto* languages = new QActionGroup(&menu);
    languages->setExclusionPolicy(QActionGroup::ExclusionPolicy::Exclusive);
    for (const auto& [command, name] : kMenu) {
        QAction* action = menu.addAction(QString::fromUtf8(name));
        action->setData(command);
        action->setCheckable(true);
        action->setActionGroup(languages);
        action->setChecked(LanguageRowFor(static_cast<uint16_t>(command)).appliedId == g_applied);
    }
    menu.addSeparator();
    menu.addAction(QString::fromLatin1(kAddYourLanguageText))->setData(kAddYourLanguageCommand);
    QPoint at = anchor ? anchor->mapToGlobal(anchor->rect().bottomRight()) : QPoint();
    at.rx() -= menu.sizeHint().width();
    const QAction* chosen = menu.exec(at);
    return ApplyLanguageMenuChoice(chosen ? chosen->data().toInt() : 0);
}

}  // namespace korvix::ui
