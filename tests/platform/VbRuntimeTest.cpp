#include "platform/vb/Collection.h"
#include "platform/vb/VbDate.h"
#include "platform/vb/VbNumber.h"
#include "platform/vb/VbText.h"

#include <gtest/gtest.h>

using namespace vb;

TEST(VbCollection, KeysIgnoreCaseKeepOrderAndRejectDuplicates) {
    Collection<QString> items;
    items.Add(QStringLiteral("a"), QStringLiteral("Shoes"));
    items.Add(QStringLiteral("b"), QStringLiteral("Boots"));
    items.AddBefore(QStringLiteral("c"), 1, QStringLiteral("Hats"));
    EXPECT_EQ(items.Count(), 3);
    EXPECT_EQ(items.Item(1), QStringLiteral("c"));
    EXPECT_EQ(items.Item(QStringLiteral("SHOES")), QStringLiteral("a"));
    try {
        items.Add(QStringLiteral("d"), QStringLiteral("shoes"));
        FAIL() << "duplicate key accepted";
    } catch (const VbError& e) {
        EXPECT_EQ(e.number(), 457);
    }
    EXPECT_THROW(items.Item(QStringLiteral("socks")), VbError);
    EXPECT_THROW(items.Item(4), VbError);
    items.Remove(QStringLiteral("hats"));
    EXPECT_EQ(items.Item(1), QStringLiteral("a"));
    EXPECT_EQ(items.IndexOf(QStringLiteral("boots")), 2);
}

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
                 {"1e", 1},
                 {"&H10000000000000000", 18446744073709551616.0}};
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(Val(QString::fromUtf8(c.text)), c.value) << c.text;
}

TEST(VbNumber, CIntRoundsHalvesToEvenAndChecksRange) {
    EXPECT_EQ(CInt(2.5), 2);
    EXPECT_EQ(CInt(3.5), 4);
    EXPECT_EQ(CInt(-2.5), -2);
    EXPECT_EQ(CLng(1e9 + 0.5), 1000000000);
    EXPECT_THROW(CInt(40000), VbError);
    EXPECT_THROW(CLng(3e9), VbError);
}

TEST(VbNumber, FormatPatterns) {
    const struct {
        double value;
        const char* pattern;
        const char* text;
    } cases[] = {{5, "+#####0", "+5"},    {0, "+#####0", "+0"},        {1234567, "###,###,##0", "1,234,567"},
                 {0, "###,###,##0", "0"}, {3.14159, "##0.00", "3.14"}, {2.675, "##0.00", "2.68"},
                 {12, "##0.00", "12.00"}, {-4, "+#####0", "-+4"},      {999.5, "###,###,##0", "1,000"}};
    for (const auto& c : cases)
        EXPECT_EQ(Format(c.value, QString::fromUtf8(c.pattern)), QString::fromUtf8(c.text)) << c.pattern;
}

TEST(VbNumber, CDblAcceptsSeparatorsAndRejectsText) {
    EXPECT_DOUBLE_EQ(CDbl(QStringLiteral("1,234.5")), 1234.5);
    EXPECT_TRUE(IsNumeric(QStringLiteral(" -12 ")));
    EXPECT_FALSE(IsNumeric(QStringLiteral("12a")));
    EXPECT_FALSE(IsNumeric(QString()));
    EXPECT_THROW(CDbl(QStringLiteral("abc")), VbError);
}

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

TEST(VbDate, ClockCanBeReplaced) {
    setClock([] { return QDateTime(QDate(2026, 12, 14), QTime(9, 30)); });
    EXPECT_EQ(DaySerial(Today()), DaySerial(DateSerial(2026, 12, 14)));
    setClock({});
}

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
    while (items.Count() > 3)
        items.Remove(items.Count());
    EXPECT_EQ(items.IndexOf(QStringLiteral("key1")), 3);
    EXPECT_EQ(items.IndexOf(QStringLiteral("key20")), 0);
}
