// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>
#include <QStringList>
#include <optional>

#include "ui/text/Languages.h"
#include "ui/text/ResourceManager.h"
#include "ui/text/Strings.h"
#include "ui/text/UiSettings.h"

namespace korvix::ui {
namespace {

// EnglishString looks up the built-in English text by id. It covers the main table, the tree
// builders' ids around 1600 and the RAW registry's around 1500. An unknown id gives an empty
// string.
TEST(StringsTest, EnglishTableAndEngineTexts) {
    EXPECT_EQ(EnglishString(286), u"Please select the drive you want to recover.");
    EXPECT_EQ(EnglishString(288), u"Tune recovery settings in \"Advanced Settings\" dialog.");
    EXPECT_EQ(EnglishString(217), u"Encrypted file must be recovered on an NTFS partition,\nplease assign it to other drives.");
    EXPECT_EQ(EnglishString(1602), u"Building FAT directory tree...");  // the tree builders' own table
    EXPECT_EQ(EnglishString(1502), u"Raw Files");                       // the RAW registry's
    EXPECT_EQ(EnglishString(99999), QString());
}

// Parse decodes entities such as &gt; and turns a written "\n" in a value into a real line break.
// Strings, menu items (by menu and command id), dialog captions and control captions are each
// looked up on their own.
TEST(XmlResourceManagerTest, ReadsStringsMenusAndDialogs) {
    const QByteArray xml = R"xml(<?xml version="1.0" encoding="utf-8"?>
<resource CompactMode="1" Language="German (Germany)" LANGID="1031">
  <string id="314" value="Weiter &gt;"/>
  <string id="217" value="Zeile eins,\nZeile zwei"/>
  <menu id="149"><menuitem caption="&amp;Datei"><menuitem id="7001" caption="Start"/></menuitem></menu>
  <dialog id="222" caption="Schnellsuche" fontface="Tahoma" position="0, 0, 200, 80" style="-1">
    <control id="2" class="Button" caption="Abbrechen" position="1, 2, 3, 4" style="1" styleex="0"/>
    <control caption="ohne Nummer"/>
  </dialog>
</resource>)xml";
    QString error;
    auto manager = XmlResourceManager::Parse(xml, error);
    ASSERT_TRUE(manager) << error.toStdString();
    EXPECT_EQ(manager->String(314), u"Weiter >");
    EXPECT_EQ(manager->String(217), u"Zeile eins,\nZeile zwei");
    // String returns an empty optional for an id the file does not contain.
    EXPECT_FALSE(manager->String(315));
    EXPECT_EQ(manager->MenuCaption(149, 7001), u"Start");
    EXPECT_EQ(manager->DialogCaption(222), u"Schnellsuche");
    // The control without an id does not make the parse fail.
    EXPECT_EQ(manager->ControlCaption(222, 2), u"Abbrechen");
}

// The encoding named in the XML declaration is used for decoding, so windows-1252 bytes come out
// as the right characters.
TEST(XmlResourceManagerTest, DecodesDeclaredEncodings) {
    // "é" and "€" as windows-1252 writes them (0xE9, 0x80).
    const QByteArray xml = "<?xml version=\"1.0\" encoding=\"windows-1252\"?>"
                           "<resource><string id=\"101\" value=\"caf\xE9 \x80\"/></resource>";
    QString error;
    auto manager = XmlResourceManager::Parse(xml, error);
    ASSERT_TRUE(manager) << error.toStdString();
    EXPECT_EQ(manager->String(101), QStringLiteral("café €"));
}

// Each broken input must both fail and fill error. The cases are bad nesting, a root other than
// resource, an unknown encoding and empty input.
TEST(XmlResourceManagerTest, RefusesBrokenTranslations) {
    const char* broken[] = {
        "<resource><string id=\"1\" value=\"x\"></resource>",       // not well-formed
        "<strings><string id=\"1\" value=\"x\"/></strings>",        // wrong root
        "<?xml version=\"1.0\" encoding=\"x-no-such-code\"?><resource/>",
        "",
    };
    for (const char* xml : broken) {
        QString error;
        EXPECT_FALSE(XmlResourceManager::Parse(QByteArray(xml), error)) << xml;
        EXPECT_FALSE(error.isEmpty()) << xml;
    }
}

// LanguageRowFor matches on the primary language, so 0x0807 picks the German row like 0x0407.
// Chinese is split by id range, so 0x1004 falls to the traditional row. An id with no row, such as
// Korean or 0, yields the English row with resource 0.
TEST(LanguageTableTest, PicksRowsByPrimaryLanguage) {
    struct Case {
        uint16_t id;
        uint16_t applied;
        const char* code;
        int resource;
    };
    const Case cases[] = {
        {0x0407, 1031, "DE", 147}, {0x0807, 1031, "DE", 147},  // German of Switzerland too
        {2052, 2052, "CN", 146},   {0x1004, 1028, "ZH", 150},  // Singapore's id lies outside 2048..3071
        {1028, 1028, "ZH", 150},   {0x0412, 1033, "EN", 0},    // Korean falls back to English
        {25, 1049, "RU", 163},     {0, 1033, "EN", 0},
    };
    for (const Case& c : cases) {
        const LanguageRow& row = LanguageRowFor(c.id);
        EXPECT_EQ(row.appliedId, c.applied) << c.id;
        EXPECT_STREQ(row.code, c.code) << c.id;
        EXPECT_EQ(row.resourceId, c.resource) << c.id;
    }
}

// TearDown clears the saved choice nSelectLang and selects language 9 again, so no test inherits
// another's translation or saved choice.
class LanguageSelectionTest : public ::testing::Test {
protected:
    void TearDown() override {
        SetUserSetting(QStringLiteral("nSelectLang"), 0);
        ASSERT_TRUE(SelectLanguage(9));
    }
};

// Selecting 1031 loads the German resource, after which LoadString returns German for the home
// page ids.
TEST_F(LanguageSelectionTest, GermanReplacesTheHomePageTexts) {
    ASSERT_TRUE(SelectLanguage(1031));
    EXPECT_EQ(CurrentLanguageCode(), u"DE");
    EXPECT_EQ(AppliedLanguageId(), 1031);
    EXPECT_EQ(LoadString(286), u"Bitte wählen Sie das Laufwerk, das Sie wiederherstellen möchten.");
    EXPECT_EQ(LoadString(268), u"Bitte wählen Sie eine Partition zur Wiederherstellung.");
}

// A failed selection still updates CurrentLanguageCode to RU. It keeps AppliedLanguageId at 1031
// and keeps the German strings already loaded.
TEST_F(LanguageSelectionTest, AMissingTranslationKeepsThePreviousTexts) {
    ASSERT_TRUE(SelectLanguage(1031));
    EXPECT_FALSE(SelectLanguage(25));  // no Russian file in this program
    EXPECT_EQ(CurrentLanguageCode(), u"RU");  // the header already shows the choice
    EXPECT_EQ(AppliedLanguageId(), 1031);
    EXPECT_EQ(LoadString(289), u"Aktualisieren");
}

// A successful menu choice, here command 7, is saved, and a later SelectLanguage(0) reads it back.
// Choice 0 reports NothingChosen. An id without a translation file reports Failed and leaves the
// saved 7 in place.
TEST_F(LanguageSelectionTest, MenuChoiceIsSavedAndUsedAtTheNextStart) {
    EXPECT_EQ(ApplyLanguageMenuChoice(7), LanguageMenuResult::Applied);
    EXPECT_EQ(SavedLanguageChoice(), 7u);
    ASSERT_TRUE(SelectLanguage(9));
    ASSERT_TRUE(SelectLanguage(0));  // the saved choice
    EXPECT_EQ(CurrentLanguageCode(), u"DE");

    EXPECT_EQ(ApplyLanguageMenuChoice(0), LanguageMenuResult::NothingChosen);
    EXPECT_EQ(ApplyLanguageMenuChoice(1049), LanguageMenuResult::Failed);
    EXPECT_EQ(SavedLanguageChoice(), 7u);  // a failed choice is not saved
}

// A file that is cut short fails to parse and is handled just like a missing file.
TEST_F(LanguageSelectionTest, ABrokenTranslationKeepsThePreviousTexts) {
    ASSERT_TRUE(SelectLanguage(1031));
    EXPECT_FALSE(SelectLanguage(1045));  // the test's own Polish file is cut short
    EXPECT_EQ(CurrentLanguageCode(), u"PL");
    EXPECT_EQ(AppliedLanguageId(), 1031);
    EXPECT_EQ(LoadString(289), u"Aktualisieren");
}

// What a translation must keep of the English text: printf conversions in
// their order, numbered arguments in any order, line breaks, "@n{...}"
// markers, accelerator marks and markup tags.
struct Markers {
    // conversions, atMarkers and tags keep their order of appearance, while arguments are sorted;
    // lineBreaks and accelerators are plain counts.
    QStringList conversions, arguments, atMarkers, tags;
    qsizetype lineBreaks = 0, accelerators = 0;
    bool operator==(const Markers&) const = default;
};

QStringList AllMatches(const QRegularExpression& pattern, const QString& text) {
    QStringList found;
    for (const auto& match : pattern.globalMatch(text)) found << match.captured();
    return found;
}

Markers MarkersOf(const QString& text) {
    // The conversion pattern also matches "%%" as one marker. So "%.2f%%" yields two conversions,
    // while "%.2f%" yields only one.
    static const QRegularExpression conversion(R"(%(?:%|[-+ #0]*\d*(?:\.\d+)?(?:I64|ll|l|h)?[diouxXeEfgGcsSp]))");
    static const QRegularExpression argument(R"(%\d+)");
    static const QRegularExpression at(R"(@n\{[^}]*\})");
    static const QRegularExpression tag(R"(</?[a-zA-Z][^>]*>)");
    // An & followed by whitespace or by another & does not start an accelerator match.
    static const QRegularExpression accelerator(R"(&[^\s&])");
    Markers markers{AllMatches(conversion, text), AllMatches(argument, text), AllMatches(at, text),
                    AllMatches(tag, text), text.count(u'\n'), AllMatches(accelerator, text).size()};
    // Sorting here is what lets %1 and %2 swap places, while %s and %d must stay in order.
    markers.arguments.sort();
    return markers;
}

// Each case compares the markers of an English text with those of a translation. A reordered %s
// and %d, a lost %%, a dropped line break, a dropped accelerator or a dropped tag makes them
// differ.
TEST(TextMarkersTest, ATranslationThatDropsOrReordersAMarkerDiffers) {
    struct Case {
        const char16_t* english;
        const char16_t* translated;
        bool same;
    };
    const Case cases[] = {
        {u"You have %s selected in %d files", u"%s in %d Dateien ausgewählt", true},
        {u"You have %s selected in %d files", u"%d Dateien, %s ausgewählt", false},
        {u"Rank: %.2f%%", u"Rang: %.2f%", false},
        {u"%1 files in %2 folders", u"%2 klasörde %1 dosya", true},
        {u"line one,\nline two", u"Zeile eins, Zeile zwei", false},
        {u"&Open", u"Ö&ffnen", true},
        {u"&Open", u"Öffnen", false},
        {u"<b>Note</b> @n{1}", u"<b>Hinweis</b> @n{1}", true},
        {u"<b>Note</b> @n{1}", u"Hinweis @n{1}", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MarkersOf(QString::fromUtf16(c.english)) == MarkersOf(QString::fromUtf16(c.translated)), c.same)
            << QString::fromUtf16(c.translated).toStdString();
}

// Pairs a language menu command with the language code selecting it should set.
struct MenuLanguage {
    uint32_t command;
    const char16_t* code;
};
// Most commands are small numbers, while the two Chinese entries use the full ids 2052 and 1028.
constexpr MenuLanguage kTranslated[] = {{10, u"ES"}, {22, u"PT"}, {16, u"IT"},   {7, u"DE"},    {12, u"FR"},
                                        {17, u"JP"}, {19, u"NL"}, {31, u"TR"}, {2052, u"CN"}, {1028, u"ZH"}};

// For each menu language, the translation file named by its row's resource id must declare that
// row's applied id, hold exactly the English id list and keep every string's markers. After
// selecting it, LoadString must return the file's text, with more than nine tenths of the texts
// differing from English.
TEST_F(LanguageSelectionTest, EveryLanguageOfTheMenuCoversTheEnglishTexts) {
    const std::vector<int> english = EnglishStringIds();
    ASSERT_GT(english.size(), 200u);
    for (const MenuLanguage& language : kTranslated) {
        const QString code = QString::fromUtf16(language.code);
        SCOPED_TRACE(code.toStdString());
        const LanguageRow& row = LanguageRowFor(static_cast<uint16_t>(language.command));
        // Translation files are Qt resources named after the row's resource id. For example,
        // command 7 maps to the German row 147 and so opens ":/translations/147.xml".
        QFile file(QStringLiteral(":/translations/%1.xml").arg(row.resourceId));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        QString error;
        auto translation = XmlResourceManager::Parse(file.readAll(), error);
        ASSERT_TRUE(translation) << error.toStdString();
        EXPECT_EQ(translation->DeclaredLanguageId(), row.appliedId);
        // The comparison is element by element, so the ids must also come in the same order as
        // EnglishStringIds.
        EXPECT_EQ(translation->StringIds(), english);  // every id, and none the program lacks
        for (int id : english) {
            if (std::optional<QString> text = translation->String(id)) {
                EXPECT_TRUE(MarkersOf(*text) == MarkersOf(EnglishString(id))) << id << ": " << text->toStdString();
            }
        }

        // Selecting by menu command must load that same file.
        ASSERT_TRUE(SelectLanguage(language.command));
        EXPECT_EQ(CurrentLanguageCode(), code);
        EXPECT_EQ(AppliedLanguageId(), row.appliedId);
        size_t replaced = 0;
        for (int id : english) {
            EXPECT_EQ(LoadString(id), translation->String(id).value_or(QString())) << id;
            // The bool adds 1 for each text that differs from English.
            replaced += LoadString(id) != EnglishString(id);
        }
        // Names of formats and "RAW" may stay as they are; prose may not.
        EXPECT_GT(replaced, english.size() * 9 / 10);
        // Beyond the ratio, these texts must always change: the home page prompt, the Full Scan
        // dialog caption, its Cancel control and a menu item.
        EXPECT_NE(LoadString(286), EnglishString(286));
        EXPECT_NE(DialogText(129, QStringLiteral("Full Scan")), u"Full Scan");
        EXPECT_NE(ControlText(129, 2, QStringLiteral("Cancel")), u"Cancel");
        EXPECT_NE(MenuText(149, 32772, QStringLiteral("Recover file")), u"Recover file");
    }
}

// Only the language matters, and for Chinese the territory: zh alone and zh_SG give CN, while
// zh_TW and zh_HK give ZH. Encodings and modifiers such as .UTF-8 or @euro are ignored. C, POSIX,
// empty text and Korean all end at English.
TEST(LanguageTableTest, LocaleNamesChooseTheirLanguage) {
    struct Case {
        const char* locale;
        const char* code;
    };
    const Case cases[] = {
        {"de_DE.UTF-8", "DE"},  {"de_AT", "DE"},       {"pt_BR.UTF-8", "PT"},      {"pt_PT", "PT"},
        {"zh_CN.UTF-8", "CN"},  {"zh_SG.GBK", "CN"},   {"zh", "CN"},               {"zh_TW.UTF-8", "ZH"},
        {"zh_HK.Big5HKSCS", "ZH"}, {"ja_JP.eucJP", "JP"}, {"nl_BE.UTF-8@euro", "NL"}, {"tr_TR", "TR"},
        {"ru_RU.UTF-8", "RU"},  {"ko_KR.UTF-8", "EN"}, {"C.UTF-8", "EN"},          {"POSIX", "EN"},
        {"", "EN"},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(LanguageRowFor(LanguageIdForLocaleName(QString::fromLatin1(c.locale))).code, c.code) << c.locale;
}

// Sets the locale variables for one test and puts the old values back.
class LocaleEnvironment {
public:
    // Records which of the three variables were set and their values, then unsets all three so the
    // test starts with none.
    LocaleEnvironment() {
        for (const char* name : kNames)
            if (qEnvironmentVariableIsSet(name)) m_saved.emplace_back(name, qgetenv(name));
        for (const char* name : kNames) qunsetenv(name);
    }
    // Unsets all three again before restoring the saved ones. A variable the test added but that
    // was unset before therefore stays unset.
    ~LocaleEnvironment() {
        for (const char* name : kNames) qunsetenv(name);
        for (const auto& [name, value] : m_saved) qputenv(name, value);
    }
    LocaleEnvironment(const LocaleEnvironment&) = delete;
    LocaleEnvironment& operator=(const LocaleEnvironment&) = delete;

private:
    // The three locale variables this guard saves and restores.
    static constexpr const char* kNames[] = {"LC_ALL", "LC_MESSAGES", "LANG"};
    std::vector<std::pair<const char*, QByteArray>> m_saved;
};

// With no saved choice, SelectLanguage(0) reads LC_ALL first, then LC_MESSAGES, then LANG. Here
// German in LC_MESSAGES beats French in LANG, removing it falls back to French, and LC_ALL
// overrides both.
TEST_F(LanguageSelectionTest, AFirstStartFollowsTheLocaleOfMessages) {
    LocaleEnvironment environment;
    SetUserSetting(QStringLiteral("nSelectLang"), 0);
    // Locales that this machine need not have generated: only the name counts.
    qputenv("LANG", "fr_FR.UTF-8");
    qputenv("LC_MESSAGES", "de_DE.UTF-8");
    ASSERT_TRUE(SelectLanguage(0));
    EXPECT_EQ(CurrentLanguageCode(), u"DE");
    EXPECT_EQ(LoadString(289), u"Aktualisieren");

    qunsetenv("LC_MESSAGES");
    ASSERT_TRUE(SelectLanguage(0));
    EXPECT_EQ(CurrentLanguageCode(), u"FR");

    qputenv("LC_ALL", "zh_TW.UTF-8");  // overrides both
    ASSERT_TRUE(SelectLanguage(0));
    EXPECT_EQ(CurrentLanguageCode(), u"ZH");

    // A saved 17 selects Japanese even though LC_ALL names a Chinese locale.
    SetUserSetting(QStringLiteral("nSelectLang"), 17);  // a saved choice wins over the system's
    ASSERT_TRUE(SelectLanguage(0));
    EXPECT_EQ(CurrentLanguageCode(), u"JP");
}

}  // namespace
}  // namespace korvix::ui
