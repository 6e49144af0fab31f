/*
 * Checks the vb runtime helpers: the keyed Collection, numeric conversion and Format patterns,
 * date serials with parsing and formatting, and one-based text functions. Dates are doubles
 * counting days from 12/30/1899, so a time is added as a fraction and compared with
 * EXPECT_DOUBLE_EQ or EXPECT_NEAR. Two tests change process-wide state, the TZ variable and the
 * clock, and set it back before they end.
 */
#include "platform/vb/Collection.h"
#include "platform/vb/VbDate.h"
#include "platform/vb/VbNumber.h"
#include "platform/vb/VbText.h"

#include <ctime>
#include <gtest/gtest.h>
#include <optional>

using namespace vb;

TEST(VbCollection, KeysIgnoreCaseKeepOrderAndRejectDuplicates) {
    Collection<QString> items;
    items.Add(QStringLiteral("a"), QStringLiteral("Shoes"));
    items.Add(QStringLiteral("b"), QStringLiteral("Boots"));
    // AddBefore takes the item, a one-based position and the key, so "c" goes ahead of "a" and
    // Item(1) returns it.
    items.AddBefore(QStringLiteral("c"), 1, QStringLiteral("Hats"));
    EXPECT_EQ(items.Count(), 3);
    EXPECT_EQ(items.Item(1), QStringLiteral("c"));
    EXPECT_EQ(items.Item(QStringLiteral("SHOES")), QStringLiteral("a"));
    // A try block instead of EXPECT_THROW, so the error number 457 is checked as well as the type;
    // "shoes" collides with "Shoes" because keys ignore case.
    try {
        items.Add(QStringLiteral("d"), QStringLiteral("shoes"));
        FAIL() << "duplicate key accepted";
    } catch (const VbError& e) {
        EXPECT_EQ(e.number(), 457);
    }
    EXPECT_THROW(items.Item(QStringLiteral("socks")), VbError);
    EXPECT_THROW(items.Item(4), VbError);
    // Removal by key ignores case as well, and later items shift up: "a" returns to position 1 and
    // "Boots" to 2.
    items.Remove(QStringLiteral("hats"));
    EXPECT_EQ(items.Item(1), QStringLiteral("a"));
    EXPECT_EQ(items.IndexOf(QStringLiteral("boots")), 2);
}

// Val reads as far as it can use: " 1 2 3" gives 123 and "1\n2" gives 12, while a carriage return
// stops it at 1; "1e" and a second point end the number. "&H" reads hex, and 16^16 exceeds any
// 64-bit integer, so the result stays a double.
TEST(VbNumber, ValReadsTheLeadingNumber) {
    const struct {
        const char* text;
        double value;
    } cases[] = {{"42abc", 42},
                 {" 1 2 3", 123},
                 {"-3.5e2x", -350},
                 {"abc", 0},
                 {"", 0},
                 {"&H1F", 31},
                 {".5", 0.5},
                 {"12.3.4", 12.3},
                 {"+7", 7},
                 {"1\n2", 12},
                 {"1\r\n2", 1},
                 {"1e", 1},
                 {"&H10000000000000000", 18446744073709551616.0}};
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(Val(QString::fromUtf8(c.text)), c.value) << c.text;
}

// Halves round to the even neighbour, as 2.5 to 2 and -2.5 to -2; values outside each function's
// range throw VbError instead of wrapping.
TEST(VbNumber, CIntRoundsHalvesToEvenAndChecksRange) {
    EXPECT_EQ(CInt(2.5), 2);
    EXPECT_EQ(CInt(3.5), 4);
    EXPECT_EQ(CInt(-2.5), -2);
    EXPECT_EQ(CLng(1e9 + 0.5), 1000000000);
    EXPECT_THROW(CInt(40000), VbError);
    EXPECT_THROW(CLng(3e9), VbError);
}

// A "+" in the pattern is a literal written after the sign, so -4 yields "-+4". A value rounding
// to zero loses its minus, and a carry can widen past the pattern's digits, as 99999.995 gives
// "100000.00".
TEST(VbNumber, FormatPatterns) {
    const struct {
        double value;
        const char* pattern;
        const char* text;
    } cases[] = {{5, "+#####0", "+5"},
                 {0, "+#####0", "+0"},
                 {1234567, "###,###,##0", "1,234,567"},
                 {0, "###,###,##0", "0"},
                 {3.14159, "##0.00", "3.14"},
                 {2.675, "##0.00", "2.68"},
                 {12, "##0.00", "12.00"},
                 {-4, "+#####0", "-+4"},
                 {999.5, "###,###,##0", "1,000"},
                 // Rounding works on the 15-digit decimal form: near-halves stay below.
                 {0.4999999999, "+#####0", "+0"},
                 {1.005, "##0.00", "1.01"},
                 {0.125, "##0.00", "0.13"},
                 {-0.001, "##0.00", "0.00"},
                 {99999.995, "##0.00", "100000.00"},
                 {123456789012.5, "###,###,##0", "123,456,789,013"}};
    for (const auto& c : cases)
        EXPECT_EQ(Format(c.value, QString::fromUtf8(c.pattern)), QString::fromUtf8(c.text)) << c.pattern;
}

// Thousands separators are accepted; surrounding spaces still pass IsNumeric, but a trailing
// letter or a null string does not.
TEST(VbNumber, CDblAcceptsSeparatorsAndRejectsText) {
    EXPECT_DOUBLE_EQ(CDbl(QStringLiteral("1,234.5")), 1234.5);
    EXPECT_TRUE(IsNumeric(QStringLiteral(" -12 ")));
    EXPECT_FALSE(IsNumeric(QStringLiteral("12a")));
    EXPECT_FALSE(IsNumeric(QString()));
    EXPECT_THROW(CDbl(QStringLiteral("abc")), VbError);
}

// Day 0 is 12/30/1899, so 1/1/2000 is day 36526; GeneralDate leaves out the time when the fraction
// is zero.
TEST(VbDate, SerialsAndFixedFormats) {
    EXPECT_EQ(DaySerial(DateSerial(1899, 12, 30)), 0);
    EXPECT_EQ(DaySerial(DateSerial(2000, 1, 1)), 36526);
    const Date moment = DateSerial(2026, 3, 5) + TimeSerial(14, 7, 9);
    EXPECT_EQ(ShortDate(moment), QStringLiteral("3/5/2026"));
    EXPECT_EQ(LongDate(moment), QStringLiteral("Thursday, March 5, 2026"));
    EXPECT_EQ(GeneralDate(moment), QStringLiteral("3/5/2026 2:07:09 PM"));
    EXPECT_EQ(GeneralDate(DateSerial(2026, 3, 5)), QStringLiteral("3/5/2026"));
    ASSERT_TRUE(ParseDate(QStringLiteral("3/5/2026 2:07:09 PM")).has_value());
    EXPECT_DOUBLE_EQ(*ParseDate(QStringLiteral("3/5/2026 2:07:09 PM")), moment);
    EXPECT_DOUBLE_EQ(*ParseDate(QStringLiteral("March,05 2026")), DateSerial(2026, 3, 5));
    EXPECT_FALSE(IsDate(QStringLiteral("not a date")));
}

// A weekday that disagrees with its date rejects the text: 1/5/2024 is Friday in the case above,
// so "Monday" fails. Two-digit years 24 and 00 fall in the 2000s, 30 in the 1900s.
TEST(VbDate, ParseReadsTheProgramsFormsOnly) {
    const struct {
        const char* text;
        std::optional<Date> value;
    } cases[] = {
        {"1/5/2024", DateSerial(2024, 1, 5)},
        {" 01/05/2024 ", DateSerial(2024, 1, 5)},
        {"1/5/2024 3:04:05 PM", DateSerial(2024, 1, 5) + TimeSerial(15, 4, 5)},
        {"1/5/2024 15:04", DateSerial(2024, 1, 5) + TimeSerial(15, 4, 0)},
        {"2024-01-05 23:59:59", DateSerial(2024, 1, 5) + TimeSerial(23, 59, 59)},
        {"Friday, January 5, 2024", DateSerial(2024, 1, 5)},
        {"January,05 2024", DateSerial(2024, 1, 5)},
        {"10:30:00 PM", TimeSerial(22, 30, 0)},
        // Two-digit years as the runtime reads them.
        {"1/5/24", DateSerial(2024, 1, 5)},
        {"2/29/00", DateSerial(2000, 2, 29)},
        {"1/5/30", DateSerial(1930, 1, 5)},
        // Not dates.
        {"1/5/2024 garbage", std::nullopt},
        {"2/30/2024", std::nullopt},
        {"13/1/2024", std::nullopt},
        {"Monday, January 5, 2024", std::nullopt},
        {"1/5/2024 25:00", std::nullopt},
        {"1/5", std::nullopt},
        {"12", std::nullopt},
        {"1.5", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto parsed = ParseDate(QString::fromUtf8(c.text));
        // Once this ASSERT passes, a value in parsed means c.value holds one too before both are
        // dereferenced.
        ASSERT_EQ(parsed.has_value(), c.value.has_value()) << c.text;
        if (parsed) {
            EXPECT_NEAR(*parsed, *c.value, 1e-9) << c.text;
        }
    }
}

TEST(VbDate, ParseTakesTimesTheLocalClockSkips) {
    // 2:30 AM does not exist in New York on 10 March 2024; as a plain date value it still does.
    const QByteArray zone = qgetenv("TZ");
    qputenv("TZ", "America/New_York");
    tzset();
    const auto parsed = ParseDate(QStringLiteral("3/10/2024 2:30:00 AM"));
    // TZ is restored before the ASSERT, since a failing ASSERT returns at once and would leave New
    // York time set for later tests.
    qputenv("TZ", zone);
    tzset();
    ASSERT_TRUE(parsed.has_value());
    EXPECT_NEAR(*parsed, DateSerial(2024, 3, 10) + TimeSerial(2, 30, 0), 1e-9);
}

// Each moment must survive the round trip exactly, and DaySerial must match QDate's day count,
// which is -1 for both times on 12/29/1899.
TEST(VbDate, ConversionsAroundMidnightAndBeforeTheEpoch) {
    const QDateTime cases[] = {
        QDateTime(QDate(2024, 1, 5), QTime(0, 0)),         QDateTime(QDate(2024, 1, 5), QTime(23, 59, 59)),
        QDateTime(QDate(1899, 12, 30), QTime(0, 0)),       QDateTime(QDate(1899, 12, 29), QTime(6, 0)),
        QDateTime(QDate(1899, 12, 29), QTime(23, 59, 59)), QDateTime(QDate(1800, 2, 28), QTime(12, 0)),
    };
    for (const QDateTime& moment : cases) {
        const Date value = fromQDateTime(moment);
        EXPECT_EQ(toQDateTime(value), moment) << moment.toString(Qt::ISODate).toStdString();
        EXPECT_EQ(toQDate(value), moment.date()) << moment.toString(Qt::ISODate).toStdString();
        EXPECT_EQ(DaySerial(value), QDate(1899, 12, 30).daysTo(moment.date()));
    }
    EXPECT_EQ(GeneralDate(fromQDateTime(QDateTime(QDate(1899, 12, 29), QTime(6, 0)))),
              QStringLiteral("12/29/1899 6:00:00 AM"));
}

// EXPECT_EQ lets the test reach setClock({}) even on failure, so the fixed date stays within this
// test.
TEST(VbDate, ClockCanBeReplaced) {
    setClock([] { return QDateTime(QDate(2026, 12, 14), QTime(9, 30)); });
    EXPECT_EQ(DaySerial(Today()), DaySerial(DateSerial(2026, 12, 14)));
    setClock({});
}

// Positions are one-based and 0 means not found; a search from 3 finds the second "bc" at 5, and
// Trim removes spaces only, keeping the tab and line feed.
TEST(VbText, OneBasedPositionsAndSpaceOnlyTrims) {
    EXPECT_EQ(InStr(QStringLiteral("abcabc"), QStringLiteral("BC"), true), 2);
    EXPECT_EQ(InStr(3, QStringLiteral("abcabc"), QStringLiteral("bc")), 5);
    EXPECT_EQ(InStr(QStringLiteral("abc"), QStringLiteral("x")), 0);
    EXPECT_EQ(InStrRev(QStringLiteral("abcabc"), QStringLiteral("bc")), 5);
    EXPECT_EQ(Mid(QStringLiteral("abcdef"), 2, 3), QStringLiteral("bcd"));
    EXPECT_EQ(Mid(QStringLiteral("abc"), 9), QString());
    EXPECT_EQ(Trim(QStringLiteral("\t a \n ")), QStringLiteral("\t a \n"));
    EXPECT_EQ(Replace(QStringLiteral("Shoe shoe"), QStringLiteral("SHOE"), QStringLiteral("x"), true),
              QStringLiteral("x x"));
}

// Inserting "first" at 1 moves Key0 to 2 and Key11 to 13; removing Key10 brings Key11 to 12.
// Cutting to three leaves first, Key0 and Key1, so Key1 is at 3 and Key20 reports 0.
TEST(VbCollection, LargeCollectionsKeepKeysThroughInsertsAndRemovals) {
    Collection<int> items;
    for (int i = 0; i < 40; ++i)
        items.Add(i, QStringLiteral("Key%1").arg(i));
    EXPECT_EQ(items.Item(QStringLiteral("key39")), 39);
    items.AddBefore(-1, 1, QStringLiteral("first"));
    EXPECT_EQ(items.IndexOf(QStringLiteral("KEY0")), 2);
    items.Remove(QStringLiteral("key10"));
    EXPECT_FALSE(items.Contains(QStringLiteral("Key10")));
    EXPECT_EQ(items.IndexOf(QStringLiteral("key11")), 12);
    EXPECT_THROW(items.Add(0, QStringLiteral("FIRST")), VbError);
    // The loop removes through the int overload, which takes a position, and Count() is always the
    // last one.
    while (items.Count() > 3)
        items.Remove(items.Count());
    EXPECT_EQ(items.IndexOf(QStringLiteral("key1")), 3);
    EXPECT_EQ(items.IndexOf(QStringLiteral("key20")), 0);
}
