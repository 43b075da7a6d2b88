// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/text/Languages.h"

#include <QActionGroup>
#include <QCoreApplication>
#include <QFile>
#include <QLibraryInfo>
#include <QLocale>
#include <QMenu>
#include <QStringList>
#include <QTranslator>
#include <QWidget>
#include <array>
#include <string_view>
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

// Language codes of locale names ("de_DE.UTF-8") and their primary ids:
// the languages of the table, plus a few that must fall back to English
// rather than be mistaken for one of them.
constexpr std::array<std::pair<std::string_view, uint16_t>, 14> kLocaleLanguages = {{
    {"zh", 4}, {"de", 7}, {"en", 9}, {"es", 10}, {"fr", 12}, {"hu", 14}, {"it", 16},
    {"ja", 17}, {"ko", 18}, {"nl", 19}, {"pl", 21}, {"pt", 22}, {"ru", 25}, {"tr", 31},
}};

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

// The toolkit's own texts (the Yes, No and OK of message boxes, the file
// dialog) come from its translation catalogue where the system has one;
// without it they stay English, as before.
void InstallToolkitTexts(const QLocale& locale) {
    static QTranslator* installed = nullptr;
    if (!QCoreApplication::instance())
        return;
    if (installed) {
        QCoreApplication::removeTranslator(installed);
        delete installed;
        installed = nullptr;
    }
    if (locale.language() == QLocale::English)
        return;
    auto* translator = new QTranslator;
    if (translator->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QCoreApplication::installTranslator(translator);
        installed = translator;
    } else {
        delete translator;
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

uint16_t LanguageIdForLocaleName(const QString& name) {
    // language[_territory][.codeset][@modifier]; "C" and "POSIX" are English.
    const QString base = name.section(u'.', 0, 0).section(u'@', 0, 0);
    const QString language = base.section(u'_', 0, 0).toLower();
    const QStringList territory = base.section(u'_', 1).toUpper().split(u'_');
    for (const auto& [code, primary] : kLocaleLanguages) {
        if (language != QLatin1String(code.data(), static_cast<qsizetype>(code.size())))
            continue;
        if (primary != 4)
            return static_cast<uint16_t>(primary | 1 << 10);
        // Taiwan, Hong Kong and Macao write traditional characters; China
        // and Singapore simplified ones, as does a bare "zh".
        const bool traditional = territory.contains(u"TW") || territory.contains(u"HK") ||
                                 territory.contains(u"MO") || territory.contains(u"HANT");
        return traditional ? 1028 : 2052;
    }
    return 1033;
}

uint16_t SystemLanguageId() {
    // The locale of messages, as the C library picks it: the first of these
    // that is set. Only the name counts, so a locale the system never
    // generated still chooses its language.
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const QString name = qEnvironmentVariable(variable);
        if (!name.isEmpty())
            return LanguageIdForLocaleName(name);
    }
    return 1033;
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
    InstallToolkitTexts(LocaleOf(languageId));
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
