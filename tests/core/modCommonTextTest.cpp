/*
 * Checks the text, number, URL, name, list-field, e-mail and collection helpers of modCommon by
 * passing fixed inputs and comparing exact results. Most tests run a table of cases through a loop
 * and stream the input into the failure message, so a failing row names itself. The list-field
 * tests tie IsListFieldText, IsValidDomain and the fault texts to the shared kListFieldNames table
 * and to what QString::split reads back with the "#|#" separator. The tests share no state.
 */
#include "core/modCommon.h"
#include "platform/vb/VbError.h"

#include "QStringPrinter.h"
#include "support/ListFieldNames.h"

#include <gtest/gtest.h>

using namespace modCommon;

namespace {

// Input and expected output for helpers that map one string to another; the AddHTTPToURL and
// GetFirstEmailAddress tables use it.
struct TextCase {
    QString input;
    QString expected;
};

} // namespace

// Line breaks become blanks before runs are shortened. "a\r\nb" gives "a b", so a CR LF pair
// counts as one break, and in "a \r\n b" the blanks around the break fold into one.
TEST(CollapseWhitespace, RunsShrinkByFixedPasses) {
    EXPECT_EQ(CollapseWhitespace(QStringLiteral("a\r\nb\rc\nd")), QStringLiteral("a b c d"));
    EXPECT_EQ(CollapseWhitespace(QStringLiteral("a \r\n b")), QStringLiteral("a b"));
    // Up to ten blanks end as one; 11, 14, 17 and 19 keep two.
    for (int run = 1; run <= 19; ++run) {
        // The run lengths that keep two blanks are pinned exactly, so any change to how many
        // shortening passes run, or how wide each one is, shows up here as a failing run length.
        const bool keepsTwo = run == 11 || run == 14 || run == 17 || run == 19;
        const QString result =
            CollapseWhitespace(QStringLiteral("x") + QString(run, ' ') + QStringLiteral("y"));
        EXPECT_EQ(result, keepsTwo ? QStringLiteral("x  y") : QStringLiteral("x y")) << "run of " << run;
    }
}

// PadText always returns exactly the given width. "abc" at 20 gets 17 trailing blanks, a
// 25-character text is cut to its first 20, a text of exactly the width comes back unchanged, and
// width 0 gives an empty string.
TEST(PadText, PadsOrCutsToExactWidth) {
    EXPECT_EQ(PadText(QStringLiteral("abc"), 20), QStringLiteral("abc") + QString(17, ' '));
    EXPECT_EQ(PadText(QStringLiteral("abcdefghijklmnopqrstuvwxy"), 20),
              QStringLiteral("abcdefghijklmnopqrst"));
    EXPECT_EQ(PadText(QStringLiteral("12345"), 5), QStringLiteral("12345"));
    EXPECT_EQ(PadText(QStringLiteral("x"), 0), QString());
}

// The attribute name matches in any case and may have blanks around the equals sign. A value in
// double or single quotes comes back without them, and a quote of the other kind inside it stays.
TEST(Getattributevalue, ReadsQuotedAndBareValues) {
    const struct {
        const char* text;
        const char* name;
        const char* expected;
    } cases[] = {
        {"<a href=\"http://x.com/\">", "href", "http://x.com/"},
        {"<a HREF = 'page.htm'>", "href", "page.htm"},
        {"<a href=page.htm>", "href", "page.htm"},
        // A bare value ends at the nearest end marker, not at a later quote.
        {"<a href=page.htm class=\"x\">", "href", "page.htm"},
        {"<img alt=\"it's\">", "alt", "it's"},
        {"<a name=x>", "href", ""},
        {"width=100", "width", ""}, // no end marker at all
    };
    // A name that is absent, as href in "<a name=x>", gives an empty string rather than another
    // attribute's value.
    for (const auto& c : cases)
        EXPECT_EQ(Getattributevalue(QString::fromUtf8(c.text), QString::fromUtf8(c.name)),
                  QString::fromUtf8(c.expected))
            << c.text;
}

// Commas, dots and blanks are all read as digit-group separators, so "1.234.567" is 1234567 and
// not a decimal. Text with a letter, or with nothing but separators, is not numeric, and StrToDbl
// gives 0 for it.
TEST(NumberText, SeparatedDigitGroupsReadAsOneNumber) {
    const struct {
        const char* text;
        bool numeric;
        double value;
    } cases[] = {
        {"1,234,567", true, 1234567},
        {"1.234.567", true, 1234567},
        {"1 234 567", true, 1234567},
        {"42", true, 42},
        {"-7", true, -7},
        {"", false, 0},
        {"about 10", false, 0},
        {"12a", false, 0},
        {",.", false, 0},
        {"3,000,000,000", true, 3e9},
    };
    for (const auto& c : cases) {
        const QString text = QString::fromUtf8(c.text);
        EXPECT_EQ(IsNumericText(text), c.numeric) << c.text;
        // StrToDbl returns a double, so 3,000,000,000 fits as 3e9 and is compared with
        // EXPECT_DOUBLE_EQ.
        EXPECT_DOUBLE_EQ(StrToDbl(text), c.value) << c.text;
    }
    // 2,147,483,647 is the largest 32-bit signed value and still converts. Unreadable text gives 0
    // rather than an error.
    EXPECT_EQ(StrToLng(QStringLiteral("2,147,483,647")), 2147483647);
    EXPECT_EQ(StrToLng(QStringLiteral("n/a")), 0);
    // 3,000,000,000 is past that range, so StrToLng throws vb::VbError with ErrOverflow. Reaching
    // FAIL means no exception was thrown.
    try {
        StrToLng(QStringLiteral("3,000,000,000"));
        FAIL() << "no overflow";
    } catch (const vb::VbError& e) {
        EXPECT_EQ(e.number(), vb::ErrOverflow);
    }
}

// Only "-1" and "true" in any case count as true. "1" does not, and no blanks are trimmed, so "
// True" is false, and so is an empty string.
TEST(IsTrueText, OnlyMinusOneAndTrue) {
    EXPECT_TRUE(IsTrueText(QStringLiteral("-1")));
    EXPECT_TRUE(IsTrueText(QStringLiteral("TRUE")));
    EXPECT_TRUE(IsTrueText(QStringLiteral("true")));
    EXPECT_FALSE(IsTrueText(QStringLiteral("1")));
    EXPECT_FALSE(IsTrueText(QStringLiteral(" True")));
    EXPECT_FALSE(IsTrueText(QString()));
}

TEST(UrlParts, HostDomainAndScheme) {
    const struct {
        const char* url;
        const char* host;
        const char* domain;
        const char* withoutScheme;
    } cases[] = {
        {"http://www.example.com/x/y", "www.example.com", "example.com", "www.example.com/x/y"},
        {"http://a.b.example.com/x", "a.b.example.com", "b.example.com", "a.b.example.com/x"},
        {"http://example.com/", "example.com", "example.com", "example.com"},
        {"http://example.co.uk/x", "example.co.uk", "example.co.uk", "example.co.uk/x"},
        {"https://www.example.co.uk", "www.example.co.uk", "example.co.uk", "www.example.co.uk"},
        {"http://shop.example.de:8080/a", "shop.example.de:8080", "example.de:8080",
         "shop.example.de:8080/a"},
        {"example.com", "example.com", "example.com", "example.com"},
        {"http://www.example.com/dir//", "www.example.com", "example.com", "www.example.com/dir/"},
        {"no-scheme/x//y", "y", "y", "y"},
        {"", "", "", ""},
    };
    for (const auto& c : cases) {
        const QString url = QString::fromUtf8(c.url);
        EXPECT_EQ(GetHostFromURL(url), QString::fromUtf8(c.host)) << c.url;
        EXPECT_EQ(GetDomainName(url), QString::fromUtf8(c.domain)) << c.url;
        EXPECT_EQ(RemoveHHTPFromURL(url), QString::fromUtf8(c.withoutScheme)) << c.url;
    }
}

TEST(UrlParts, AddHttpOnlyWithoutScheme) {
    const TextCase cases[] = {
        {QStringLiteral("  example.com "), QStringLiteral("http://example.com")},
        {QStringLiteral("HTTP://Example.com"), QStringLiteral("HTTP://Example.com")},
        {QStringLiteral("https://example.com"), QStringLiteral("https://example.com")},
        {QStringLiteral("httpbin.org"), QStringLiteral("http://httpbin.org")},
        {QStringLiteral("ftp://example.com"), QStringLiteral("http://ftp://example.com")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AddHTTPToURL(c.input), c.expected) << c.input.toStdString();
}

// A domain needs a dot, no empty label and a last label of at least two letters.
TEST(Names, DomainsAndFileNames) {
    EXPECT_TRUE(IsValidDomain(QStringLiteral("example.com")));
    EXPECT_TRUE(IsValidDomain(QStringLiteral("example.de")));
    EXPECT_FALSE(IsValidDomain(QStringLiteral("localhost")));
    EXPECT_FALSE(IsValidDomain(QStringLiteral("example.c")));
    EXPECT_FALSE(IsValidDomain(QStringLiteral("example..com")));
    // A site is one field of a list-file line.
    for (const char* breaker : {"rival.com#|#x.com", "rival.com#|#", "a.com\r\nb.com", "a.com\nb.com"})
        EXPECT_FALSE(IsValidDomain(QString::fromLatin1(breaker))) << breaker;
    EXPECT_TRUE(IsValidDomain(QStringLiteral("a#b|c.com"))); // only the whole separator breaks a line

    EXPECT_TRUE(IsValidFileName(QStringLiteral("Report 1.html")));
    for (const char* bad : {"a\\b", "a/b", "c:", "a*", "a?", "a\"b", "<a", "a>", "a|b"})
        EXPECT_FALSE(IsValidFileName(QString::fromUtf8(bad))) << bad;
}

// Each row of kListFieldNames says whether a text may be stored and which fault text it gets.
// IsListFieldText and IsValidDomain must agree with that flag. Every storable text must come back
// from QString::split as one field, both as the first field and between two others.
TEST(ListFieldText, WhatWouldJoinTheSeparatorIsRefusedAndTheRestReadsBack) {
    const QString separator = QStringLiteral("#|#");
    for (const ListFieldName& name : kListFieldNames) {
        const QString text = QString::fromLatin1(name.text);
        EXPECT_EQ(IsListFieldText(text), name.storable) << name.text;
        EXPECT_EQ(IsValidDomain(text), name.storable) << name.text; // a site is a list field
        EXPECT_EQ(ListFieldFaultText(GetListFieldFault(text)), QString::fromLatin1(name.fault)) << name.text;
        if (!name.storable)
            continue;
        // Whole as the first field and as a later one.
        EXPECT_EQ((text + separator + QStringLiteral("1")).split(separator),
                  (QStringList{text, QStringLiteral("1")}))
            << name.text;
        EXPECT_EQ((QStringLiteral("u") + separator + text + separator + QStringLiteral("1")).split(separator),
                  (QStringList{QStringLiteral("u"), text, QStringLiteral("1")}))
            << name.text;
    }
    // CR or LF, alone or as a pair, is refused with the same fault text.
    for (const char* breaker : {"a\rb", "a\nb", "a\r\n"}) {
        EXPECT_FALSE(IsListFieldText(QString::fromLatin1(breaker))) << breaker;
        EXPECT_EQ(ListFieldFaultText(GetListFieldFault(QString::fromLatin1(breaker))),
                  QStringLiteral("contains a line break"));
    }
    // An embedded NUL character is refused as well.
    EXPECT_FALSE(IsListFieldText(QStringLiteral("a") + QChar(0) + QStringLiteral("b")));
}

// The refusal says what is wrong with each keyword: one paragraph per fault, in a fixed order.
TEST(ListFieldText, RefusalsSayWhatIsWrongWithEachKeyword) {
    // Keywords are grouped by fault, with "contain #|#" before "end with #|". Each group is a
    // heading, a blank line and the keywords joined by CR LF, with a blank line between groups.
    // The third row shows the order follows the faults, not the input. A keyword with both faults,
    // "a#|#b#|", is listed only under the first.
    const struct {
        QStringList refused;
        QString message;
    } cases[] = {
        {{"red#|#shoes", "a#|#b"},
         "These keywords were not added because they contain \"#|#\":\r\n\r\nred#|#shoes\r\na#|#b"},
        {{"red shoes#|"}, "These keywords were not added because they end with \"#|\":\r\n\r\nred shoes#|"},
        {{"x#|", "y#|#z"},
         "These keywords were not added because they contain \"#|#\":\r\n\r\ny#|#z\r\n\r\n"
         "These keywords were not added because they end with \"#|\":\r\n\r\nx#|"},
        {{"a#|#b#|"}, "These keywords were not added because they contain \"#|#\":\r\n\r\na#|#b#|"},
        {{"red\nshoes"},
         "These keywords were not added because they contain a line break:\r\n\r\nred\nshoes"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RefusedKeywordsMessage(c.refused), c.message) << c.refused.join('|').toStdString();
}

// Every text of up to four characters from the separator's own characters: what is accepted reads
// back whole in any place of a line, and what is refused would not.
TEST(ListFieldText, AcceptsExactlyWhatReadsBackWholeInAnyPlace) {
    // Builds every text of length 0 to 4 over '#', '|' and 'a', 121 in all. Each pass extends only
    // the texts one shorter than the current length, and it loops over a copy so the appends do
    // not disturb the iteration.
    const QString separator = QStringLiteral("#|#");
    QStringList texts{QString()};
    for (int length = 1; length <= 4; ++length)
        for (const QString& shorter : QStringList(texts))
            if (shorter.size() == length - 1)
                for (QChar c : QStringLiteral("#|a"))
                    texts.append(shorter + c);
    for (const QString& text : texts) {
        // A text reads back if joining it with the separator into four line shapes (first, middle,
        // last, and three times in a row) and splitting again gives the same fields.
        // IsListFieldText must accept exactly those texts.
        bool readsBack = true;
        for (const QStringList& fields :
             {QStringList{text, QStringLiteral("1")},
              QStringList{QStringLiteral("u"), text, QStringLiteral("1")},
              QStringList{QStringLiteral("u"), text}, QStringList{text, text, text}})
            readsBack = readsBack && fields.join(separator).split(separator) == fields;
        EXPECT_EQ(IsListFieldText(text), readsBack) << text.toStdString();
    }
}

// A list split by commas or semicolons is valid only if every item is valid. Any of these makes it
// fail: blanks, tabs, line breaks, slashes, backslashes, percent signs, a doubled @, an empty
// label, or a domain without a dot. Text holding no address at all also fails.
TEST(Email, ValidAddressesAndLists) {
    const struct {
        const char* text;
        bool valid;
    } cases[] = {
        {"ab@cd.com", true},
        {"a@example.com", true},
        {"ab@c.de", true},
        {"john.smith@mail.example.org", true},
        {"a@b.com, c@d.org; e@f.net", true},
        {"@example.com", false},
        {"ab@.com", false},
        {"ab@example", false},
        {"ab@@example.com", false},
        {"ab@example..com", false},
        {"a/b@example.com", false},
        {"a%b@example.com", false},
        {"a\\b@example.com", false},
        {"a b@example.com", false},
        {"ab@example.com\r\nBcc: x@y.com", false},
        {"a\tb@example.com", false},
        {"a@b.com, bad", false},
        {"", false},
        {" , ", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsValidEmail(QString::fromUtf8(c.text)), c.valid) << c.text;
}

// ParseEmail overwrites both out values, which are seeded with "old" to show this. The name comes
// from quoted or bare text before <...>, and otherwise from the part before @. Text without @
// fills both values with itself, and text where > comes before < is returned whole in both.
TEST(Email, ParseEmailForms) {
    const struct {
        const char* text;
        const char* address;
        const char* name;
    } cases[] = {
        {"\"John Smith\" <john@example.com>", "john@example.com", "John Smith"},
        {"John Smith <john@example.com>", "john@example.com", "John Smith"},
        {"<john@example.com>", "john@example.com", "john"},
        {"john@example.com", "john@example.com", "john"},
        {"\"Unclosed <j@example.com>", "j@example.com", "Unclosed"},
        {"nobody", "nobody", "nobody"},
        {"x > y <", "x > y <", "x > y <"},
    };
    for (const auto& c : cases) {
        QString address = QStringLiteral("old"), name = QStringLiteral("old");
        ParseEmail(QString::fromUtf8(c.text), address, name);
        EXPECT_EQ(address, QString::fromUtf8(c.address)) << c.text;
        EXPECT_EQ(name, QString::fromUtf8(c.name)) << c.text;
    }
}

// The first comma or semicolon, whichever comes first, ends the first entry. An entry in Name
// <address> form gives just the address.
TEST(Email, FirstAddressCutsAtFirstSeparator) {
    const TextCase cases[] = {
        {QStringLiteral("a@x.com,b@y.com;c@z.com"), QStringLiteral("a@x.com")},
        {QStringLiteral("a@x.com;b@y.com,c@z.com"), QStringLiteral("a@x.com")},
        {QStringLiteral("Ann <a@x.com>; Bob <b@y.com>"), QStringLiteral("a@x.com")},
        {QStringLiteral("a@x.com"), QStringLiteral("a@x.com")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GetFirstEmailAddress(c.input), c.expected) << c.input.toStdString();
}

// ExistsInCollection looks only at keys, in any case. So the unkeyed item is not found, an empty
// key is not found, and a null collection pointer gives false. IsCollectionItem compares items,
// trimmed and in any case, so the item stored with blanks around it matches a lowercase query.
TEST(Collections, ExistsInCollectionAndIsCollectionItem) {
    vb::Collection<QString> engines;
    EXPECT_FALSE(ExistsInCollection(engines, QStringLiteral("Google")));
    EXPECT_FALSE(
        ExistsInCollection(static_cast<const vb::Collection<QString>*>(nullptr), QStringLiteral("x")));
    engines.Add(QStringLiteral(" Google "), QStringLiteral("Google"));
    engines.Add(QStringLiteral("Unkeyed"));
    EXPECT_TRUE(ExistsInCollection(engines, QStringLiteral("GOOGLE")));
    EXPECT_FALSE(ExistsInCollection(engines, QStringLiteral("Unkeyed")));
    EXPECT_FALSE(ExistsInCollection(engines, QString()));

    EXPECT_TRUE(IsCollectionItem(QStringLiteral("google"), engines));
    EXPECT_TRUE(IsCollectionItem(QStringLiteral("UNKEYED"), engines));
    EXPECT_FALSE(IsCollectionItem(QStringLiteral("Bing"), engines));
    EXPECT_FALSE(IsCollectionItem(QStringLiteral("Bing"), nullptr));
}

// The separator matches in any case, items are trimmed, and empty items are dropped. A later
// duplicate in any case is skipped, so "Seo Tools" leaves only the first "seo tools". Item is
// 1-based, and a trailing separator adds no empty item.
TEST(Collections, SplitToCollectionTrimsAndKeepsFirst) {
    const auto items = SplitToCollection(QStringLiteral(" seo tools AND seo AND Seo Tools AND  AND web "),
                                         QStringLiteral("and"));
    ASSERT_EQ(items.Count(), 3);
    EXPECT_EQ(items.Item(1), QStringLiteral("seo tools"));
    EXPECT_EQ(items.Item(2), QStringLiteral("seo"));
    EXPECT_EQ(items.Item(3), QStringLiteral("web"));
    EXPECT_TRUE(items.Contains(QStringLiteral("SEO TOOLS")));
    EXPECT_EQ(SplitToCollection(QString(), QStringLiteral(",")).Count(), 0);
    EXPECT_EQ(SplitToCollection(QStringLiteral("a\r\nb\r\n"), QStringLiteral("\r\n")).Count(), 2);
}
