// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "FakeFile.h"
#include "platform/Utf.h"
#include "search/filter/MaskSyntax.h"
#include "search/filter/NamePattern.h"
#include "search/filter/TypeMaskPattern.h"

namespace korvix {
namespace {

// The two modes differ in how a final "?" is settled. Find mode always widens it to a star; search
// mode widens it only when the mask has no dot.
constexpr int kFind = NamePattern::kFindMode;
constexpr int kSearch = NamePattern::kSearchMode;

TEST(NamePattern, MasksAgainstNames) {
    // One mask with its flags, a name, and whether that name is expected to match.
    struct Case {
        const char16_t* mask;
        bool caseSensitive;
        bool wholeWord;
        int mode;
        const char16_t* name;
        bool matches;
    };
    const Case cases[] = {
        // A plain word matches anywhere; whole word wants the whole name.
        {u"report", false, false, kFind, u"my report.doc", true},
        {u"report", false, true, kFind, u"my report.doc", false},
        {u"report", false, true, kFind, u"report", true},
        {u"report", false, true, kFind, u"REPORT", true},
        {u"report", true, true, kFind, u"REPORT", false},
        // "a?" settles to *a*: every name with an a.
        {u"a?", false, false, kFind, u"banana.txt", true},
        {u"a?", false, false, kFind, u"A", true},
        {u"a?", false, false, kFind, u"notes.txt", false},
        // A final "?" widens in the find dialog, and in a search only without a dot.
        {u"*.tx?", false, false, kFind, u"a.txt", true},
        {u"*.tx?", false, false, kFind, u"a.tx", true},
        {u"*.tx?", false, false, kSearch, u"a.txt", true},
        {u"*.tx?", false, false, kSearch, u"a.tx", false},
        {u"*.tx?", false, false, kSearch, u"a.txts", false},
        {u"repor?", false, true, kSearch, u"reports", true},
        {u"report?.doc", false, false, kSearch, u"report1.doc", true},
        {u"report?.doc", false, false, kSearch, u"report.doc", false},
        {u"report?.doc", false, false, kSearch, u"report12.doc", false},
        // A leading "?" takes no star in front: one character, then the word.
        {u"?eport", false, false, kSearch, u"report.doc", true},
        {u"?eport", false, false, kSearch, u"my report.doc", false},
        // Any case unless asked.
        {u"*.TXT", false, false, kSearch, u"notes.txt", true},
        {u"*.TXT", true, false, kSearch, u"notes.txt", false},
        // Expression syntax in a name is literal.
        {u"a+b (1).txt", false, false, kSearch, u"a+b (1).txt", true},
        {u"a+b (1).txt", false, false, kSearch, u"aab 1.txt", false},
        {u"[ab].txt", false, false, kSearch, u"[ab].txt", true},
        {u"[ab].txt", false, false, kSearch, u"a.txt", false},
        {u"x{2}^$y-z.doc", false, false, kSearch, u"x{2}^$y-z.doc", true},
        {u"x{2}^$y-z.doc", false, false, kSearch, u"xx.doc", false},
        {u"a.b", false, true, kSearch, u"axb", false},
        // The wildcards never take / : " < > | * ?.
        {u"*", false, false, kSearch, u"ads:stream", false},
        {u"a*b", false, false, kSearch, u"a<x>b", false},
        {u"*", false, false, kSearch, u"", true},
        // Non-ASCII names: one wildcard per character, case folded beyond ASCII.
        {u"été*", false, false, kSearch, u"ÉTÉ 2023.jpg", true},
        {u"été*", true, false, kSearch, u"ÉTÉ 2023.jpg", false},
        {u"ж?к.txt", false, false, kSearch, u"жук.txt", true},
        {u"ж?к.txt", false, false, kSearch, u"ЖУК.TXT", true},
        {u"?.txt", false, false, kSearch, u"\U0001F600.txt", true},
        {u"??.txt", false, false, kSearch, u"\U0001F600.txt", false},
    };
    // ASSERT on IsValid ends the test at the first mask that does not compile, because matching an
    // invalid pattern would say nothing.
    for (const Case& c : cases) {
        const NamePattern pattern(c.mask, c.caseSensitive, c.wholeWord, c.mode);
        ASSERT_TRUE(pattern.IsValid()) << Utf16ToUtf8(c.mask);
        // The streamed text is printed only on failure; it names the mask, flags, mode and name in
        // UTF-8.
        EXPECT_EQ(pattern.Matches(c.name), c.matches)
            << Utf16ToUtf8(c.mask) << " (case " << c.caseSensitive << ", whole " << c.wholeWord << ", mode " << c.mode
            << ") on " << Utf16ToUtf8(c.name);
    }
}

// WildcardForm gives the mask after its wildcards are settled, and Expression gives the regular
// expression built from that settled form.
TEST(NamePattern, WildcardsSettleBeforeEscaping) {
    struct Case {
        const char16_t* mask;
        bool wholeWord;
        int mode;
        const char16_t* settled;
    };
    // "**?x" becomes "*x": runs of stars and a "?" next to them collapse into one star. The empty
    // mask settles to "*".
    const Case cases[] = {
        {u"a?", false, kFind, u"*a*"},       {u"report", false, kFind, u"*report*"},
        {u"report", true, kFind, u"report"}, {u"?eport", false, kFind, u"?eport*"},
        {u"**?x", false, kFind, u"*x"},      {u"x?**", false, kSearch, u"x*"},
        {u"*.tx?", false, kFind, u"*.tx*"},  {u"*.tx?", false, kSearch, u"*.tx?"},
        {u"a?c", true, kSearch, u"a?c"},     {u"", false, kSearch, u"*"},
    };
    // Both sides are turned into UTF-8 so that a failure prints readable text.
    for (const Case& c : cases)
        EXPECT_EQ(Utf16ToUtf8(NamePattern::WildcardForm(c.mask, c.wholeWord, c.mode)), Utf16ToUtf8(c.settled))
            << Utf16ToUtf8(c.mask);
    // The star becomes a run of any characters except / * ? : " < > | (the star and ? are written
    // as \x2A and \x3F). The dot is written as \x2e, so it stays literal.
    EXPECT_EQ(NamePattern::Expression(u"*.doc", false, kSearch), L"[^/\\x2A\\x3F:\"<>|]*\\x2edoc");
}

// The FakeFile overload checks the kValidName bit before the name, so "*" refuses a file whose
// name is not known to be valid.
TEST(NamePattern, AFileWithoutAValidNameNeverMatches) {
    const NamePattern all(u"*", false, false, kSearch);
    // Only kValidName is set here, so other unknown fields do not stop a name match.
    EXPECT_TRUE(all.Matches(test::FakeFile(u"a.txt", kValidName)));
    EXPECT_FALSE(all.Matches(test::FakeFile(u"a.txt", 0xFF & ~kValidName)));
    // A default-built pattern has no expression, and its Matches answers false for any name.
    EXPECT_FALSE(NamePattern().Matches(u"a.txt"));  // an empty pattern takes nothing
}

TEST(MaskSyntax, ForbiddenCharacters) {
    for (const char16_t* bad : {u"a\\b", u"a/b", u"c:", u"\"x\"", u"<x", u"x>", u"a|b"})
        EXPECT_FALSE(IsAcceptableMask(bad)) << Utf16ToUtf8(bad);
    // Wildcards, expression punctuation and the empty mask are all accepted.
    for (const char16_t* good : {u"*.txt", u"a?b", u"a+b (1).txt", u"[x]{y}^$-.", u""})
        EXPECT_TRUE(IsAcceptableMask(good)) << Utf16ToUtf8(good);
}

// Extensions are separated by ";", and each must end the name. Case is folded, also beyond ASCII.
// "*" and the empty mask take any name without a forbidden character.
TEST(TypeMaskPattern, EachExtensionEndsTheName) {
    struct Case {
        const char16_t* mask;
        const char16_t* name;
        bool matches;
    };
    const Case cases[] = {
        {u".doc;.dot", u"letter.doc", true},
        {u".doc;.dot", u"LETTER.DOT", true},
        {u".doc;.dot", u"letter.docx", false},
        {u".doc;.dot", u"doc", false},
        {u".doc;.dot", u"a.doc.bak", false},
        {u".tar.gz", u"x.tar.gz", true},
        {u".tar.gz", u"x.tarxgz", false},
        {u".jpg", u"ÉTÉ.JPG", true},
        {u"*", u"anything at all", true},
        {u"", u"anything", true},
        {u"*", u"a:b", false},
    };
    // Each mask must compile before its cases are checked.
    for (const Case& c : cases) {
        const TypeMaskPattern pattern(c.mask);
        ASSERT_TRUE(pattern.IsValid()) << Utf16ToUtf8(c.mask);
        EXPECT_EQ(pattern.Matches(c.name), c.matches) << Utf16ToUtf8(c.mask) << " on " << Utf16ToUtf8(c.name);
    }
    // Each extension becomes its own group ending in $, and the groups are joined by |. So
    // "a.doc.bak" fails, because ".doc" does not end it.
    EXPECT_EQ(TypeMaskPattern::Expression(u".doc;.dot"),
              L"([^/\\x2A\\x3F:\"<>|]*\\x2edoc$)|([^/\\x2A\\x3F:\"<>|]*\\x2edot$)");
    // When the built expression does not compile, the pattern is invalid, and an invalid pattern
    // refuses even the name spelled like the mask.
    EXPECT_FALSE(TypeMaskPattern(u".a(").IsValid());  // does not compile: takes nothing
    EXPECT_FALSE(TypeMaskPattern(u".a(").Matches(u"x.a("));
}

}  // namespace
}  // namespace korvix
