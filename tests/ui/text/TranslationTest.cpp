// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "ui/text/Languages.h"
#include "ui/text/ResourceManager.h"
#include "ui/text/Strings.h"
#include "ui/text/UiSettings.h"

namespace korvix::ui {
namespace {

TEST(StringsTest, EnglishTableAndEngineTexts) {
    EXPECT_EQ(EnglishString(286), u"Please select the drive you want to recover.");
    EXPECT_EQ(EnglishString(288), u"Tune recovery settings in \"Advanced Settings\" dialog.");
    EXPECT_EQ(EnglishString(217), u"Encrypted file must be recovered on an NTFS partition,\nplease assign it to other drives.");
    EXPECT_EQ(EnglishString(1602), u"Building FAT directory tree...");  // the tree builders' own table
    EXPECT_EQ(EnglishString(1502), u"Raw Files");                       // the RAW registry's
    EXPECT_EQ(EnglishString(99999), QString());
}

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
    EXPECT_FALSE(manager->String(315));
    EXPECT_EQ(manager->MenuCaption(149, 7001), u"Start");
    EXPECT_EQ(manager->DialogCaption(222), u"Schnellsuche");
    EXPECT_EQ(manager->ControlCaption(222, 2), u"Abbrechen");
}

TEST(XmlResourceManagerTest, DecodesDeclaredEncodings) {
    // "é" and "€" as windows-1252 writes them (0xE9, 0x80).
    const QByteArray xml = "<?xml version=\"1.0\" encoding=\"windows-1252\"?>"
                           "<resource><string id=\"101\" value=\"caf\xE9 \x80\"/></resource>";
    QString error;
    auto manager = XmlResourceManager::Parse(xml, error);
    ASSERT_TRUE(manager) << error.toStdString();
    EXPECT_EQ(manager->String(101), QStringLiteral("café €"));
}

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

class LanguageSelectionTest : public ::testing::Test {
protected:
    void TearDown() override {
        SetUserSetting(QStringLiteral("nSelectLang"), 0);
        ASSERT_TRUE(SelectLanguage(9));
    }
};

TEST_F(LanguageSelectionTest, GermanReplacesTheHomePageTexts) {
    ASSERT_TRUE(SelectLanguage(1031));
    EXPECT_EQ(CurrentLanguageCode(), u"DE");
    EXPECT_EQ(AppliedLanguageId(), 1031);
    EXPECT_EQ(LoadString(286), u"Bitte wählen Sie das Laufwerk, das Sie wiederherstellen möchten.");
    EXPECT_EQ(LoadString(268), EnglishString(268));  // a text the translation lacks stays English
}

TEST_F(LanguageSelectionTest, AMissingTranslationKeepsThePreviousTexts) {
    ASSERT_TRUE(SelectLanguage(1031));
    EXPECT_FALSE(SelectLanguage(25));  // no Russian file in this program
    EXPECT_EQ(CurrentLanguageCode(), u"RU");  // the header already shows the choice
    EXPECT_EQ(AppliedLanguageId(), 1031);
    EXPECT_EQ(LoadString(289), u"Aktualisieren");
}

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

}  // namespace
}  // namespace korvix::ui
