/*
 * Tests for IniFile, which reads and edits profile-style settings files. Each test writes raw
 * bytes through the TempTree fixture, then calls either the static IniFile::read and
 * IniFile::write or an IniFile object's value, keys, setValue and removeKey. It then compares the
 * decoded values or the exact file bytes. Together the tests pin down several rules: lookups
 * ignore case, the first occurrence wins, and edits leave every unrelated byte alone. Line breaks
 * and NUL are refused, and a Windows-1252 file stays in that code page until a written character
 * forces the whole file into UTF-8.
 */
#include "platform/storage/IniFile.h"
#include "support/TempTree.h"

#include <QFile>
#include <functional>

// Every test in this fixture reads and writes the one path that file() builds inside the fixture's
// tree.
class IniFileTest : public TempTreeTest {
protected:
    QString file() const { return tree.path(QStringLiteral("settings.ini")); }
};

TEST_F(IniFileTest, ReadsWithProfileSemantics) {
    // Each line tests one parsing rule. A key before any header belongs to no section, and ';'
    // lines are comments. Header names and keys are trimmed, and one pair of surrounding quotes is
    // stripped from values. A line without '=' is skipped. An unclosed '[' line that contains '='
    // is read as a key, so After stays in Setting. A repeated header, even in another case, does
    // not open a second section.
    tree.writeFile(file(), "top=ignored\r\n"
                           "; comment line\r\n"
                           "[ Setting ]\r\n"
                           "  Name = \"quoted value\"  \r\n"
                           "Single='one'\r\n"
                           "Blank=   \r\n"
                           "no equals sign here\r\n"
                           "name=second wins never\r\n"
                           "Url=http://a.example/?q=1&b=2\n"
                           "[Bracketed=no section\r\n"
                           "After=still in Setting\r\n"
                           "[setting]\r\n"
                           "Other=from repeated section\r\n");
    const IniFile ini(file());
    EXPECT_EQ(ini.value(QStringLiteral("SETTING"), QStringLiteral("name")), QStringLiteral("quoted value"));
    EXPECT_EQ(ini.value(QStringLiteral("Setting"), QStringLiteral("Single")), QStringLiteral("one"));
    EXPECT_EQ(ini.value(QStringLiteral("Setting"), QStringLiteral("Blank"), QStringLiteral("x")), QString());
    EXPECT_EQ(ini.value(QStringLiteral("Setting"), QStringLiteral("Url")),
              QStringLiteral("http://a.example/?q=1&b=2"));
    EXPECT_EQ(ini.value(QStringLiteral("Setting"), QStringLiteral("After")),
              QStringLiteral("still in Setting"));
    EXPECT_FALSE(ini.hasKey(QStringLiteral("Setting"), QStringLiteral("top")));
    EXPECT_FALSE(ini.hasKey(QStringLiteral("Setting"), QStringLiteral("Other"))); // first section wins
    EXPECT_EQ(ini.value(QStringLiteral("Missing"), QStringLiteral("Name"), QStringLiteral("d")),
              QStringLiteral("d"));
    EXPECT_EQ(ini.sections(), QStringList{QStringLiteral("Setting")});
    // keys() keeps file order and the original spelling, and it lists duplicates. It gives seven
    // entries including both "Name" and "name", even though value() returns only the first.
    EXPECT_EQ(ini.keys(QStringLiteral("setting")),
              (QStringList{QStringLiteral("Name"), QStringLiteral("Single"), QStringLiteral("Blank"),
                           QStringLiteral("name"), QStringLiteral("Url"), QStringLiteral("[Bracketed"),
                           QStringLiteral("After")}));
}

TEST_F(IniFileTest, LongValuesReadWhole) {
    // A 5000-character value checks that read returns the full text rather than a cut prefix.
    const QString longValue(5000, QLatin1Char('k'));
    ASSERT_TRUE(IniFile::write(file(), QStringLiteral("S"), QStringLiteral("Keywords"), longValue));
    EXPECT_EQ(IniFile::read(file(), QStringLiteral("S"), QStringLiteral("Keywords")), longValue);
}

TEST_F(IniFileTest, WritesKeepEveryOtherByte) {
    const QByteArray original = "; head\n"
                                "[Setting]\r\n"
                                "Name = old  \r\n"
                                "Other=1\r\n"
                                "\r\n"
                                "[Next]\r\n"
                                "A=b";
    tree.writeFile(file(), original);
    // Replace in place: only the key's line text changes.
    ASSERT_TRUE(
        IniFile::write(file(), QStringLiteral("SETTING"), QStringLiteral("name"), QStringLiteral("new")));
    // The replaced line is rebuilt as key=value with the caller's spelling "name" and no padding.
    // Its CRLF and every other byte stay as they were.
    QByteArray expected = original;
    expected.replace("Name = old  ", "name=new");
    EXPECT_EQ(tree.readFile(file()), expected);

    // A new key goes after the section's last entry, before the blank line.
    ASSERT_TRUE(
        IniFile::write(file(), QStringLiteral("setting"), QStringLiteral("Added"), QStringLiteral("x y")));
    // The new entry lands directly after Other=1, so the blank line still separates [Setting] from
    // [Next].
    expected.replace("Other=1\r\n", "Other=1\r\nAdded=x y\r\n");
    EXPECT_EQ(tree.readFile(file()), expected);

    // After a last line without a line break.
    ASSERT_TRUE(IniFile::write(file(), QStringLiteral("next"), QStringLiteral("C"), QStringLiteral("d")));
    // The file ended with "A=b" and no line break. The writer first closes that line with CRLF and
    // then adds its own CRLF-terminated entry.
    expected.append("\r\nC=d\r\n");
    EXPECT_EQ(tree.readFile(file()), expected);

    // A new section goes at the end.
    ASSERT_TRUE(IniFile::write(file(), QStringLiteral("Fresh"), QStringLiteral("K"), QStringLiteral("v")));
    expected.append("[Fresh]\r\nK=v\r\n");
    EXPECT_EQ(tree.readFile(file()), expected);
}

TEST_F(IniFileTest, NewKeysFitFilesOfEveryShape) {
    // Each case gives the exact bytes before and after adding new=v to the named section. This
    // covers trailing comments, empty sections, missing or lone-CR line endings, a UTF-8 mark, and
    // repeated headers.
    const struct {
        const char* name;
        QByteArray before;
        const char* section;
        QByteArray after;
    } cases[] = {
        {"section ends with a comment and a blank line", "[A]\r\nk=1\r\n; note\r\n\r\n[B]\r\n", "A",
         "[A]\r\nk=1\r\nnew=v\r\n; note\r\n\r\n[B]\r\n"},
        {"section with no entries", "[A]\r\n\r\n[B]\r\n", "A", "[A]\r\nnew=v\r\n\r\n[B]\r\n"},
        {"header without a line break", "[A]", "A", "[A]\r\nnew=v\r\n"},
        {"last line ended by a lone CR", "[A]\r\nk=1\r", "A", "[A]\r\nk=1\r\nnew=v\r\n"},
        {"new section after a lone CR", "[A]\r\nk=1\r", "B", "[A]\r\nk=1\r\n[B]\r\nnew=v\r\n"},
        {"UTF-8 mark, new key", "\xEF\xBB\xBF[A]\r\nk=1\r\n", "a", "\xEF\xBB\xBF[A]\r\nk=1\r\nnew=v\r\n"},
        {"UTF-8 mark, new section", "\xEF\xBB\xBF[A]\r\nk=1\r\n", "B",
         "\xEF\xBB\xBF[A]\r\nk=1\r\n[B]\r\nnew=v\r\n"},
        {"UTF-8 mark alone", "\xEF\xBB\xBF", "B", "\xEF\xBB\xBF[B]\r\nnew=v\r\n"},
        {"repeated section: the first takes it", "[A]\r\nk=1\r\n[a]\r\nz=1\r\n", "A",
         "[A]\r\nk=1\r\nnew=v\r\n[a]\r\nz=1\r\n"},
    };
    // Each case checks the bytes, then reads the new key back as "NEW" to confirm case-insensitive
    // lookup on the edited file.
    for (const auto& c : cases) {
        tree.writeFile(file(), c.before);
        ASSERT_TRUE(
            IniFile::write(file(), QString::fromUtf8(c.section), QStringLiteral("new"), QStringLiteral("v")))
            << c.name;
        EXPECT_EQ(tree.readFile(file()), c.after) << c.name;
        EXPECT_EQ(IniFile::read(file(), QString::fromUtf8(c.section), QStringLiteral("NEW")),
                  QStringLiteral("v"))
            << c.name;
        // Only cases that start with k=1 can check that the existing entry still reads back
        // unchanged.
        if (c.before.contains("k=1")) {
            EXPECT_EQ(IniFile::read(file(), QStringLiteral("A"), QStringLiteral("k")), QStringLiteral("1"))
                << c.name;
        }
    }
}

TEST_F(IniFileTest, CreatesTheFileAndRefusesLineBreaks) {
    ASSERT_TRUE(
        IniFile::write(file(), QStringLiteral("Dealer"), QStringLiteral("Name"), QStringLiteral("Ann")));
    EXPECT_EQ(tree.readFile(file()), QByteArray("[Dealer]\r\nName=Ann\r\n"));

    const QString bad[] = {QStringLiteral("a\rb"), QStringLiteral("a\nb"), QStringLiteral("a") + QChar(0)};
    for (const QString& text : bad) {
        EXPECT_FALSE(IniFile::write(file(), text, QStringLiteral("K"), QStringLiteral("v")));
        EXPECT_FALSE(IniFile::write(file(), QStringLiteral("Dealer"), text, QStringLiteral("v")));
        EXPECT_FALSE(IniFile::write(file(), QStringLiteral("Dealer"), QStringLiteral("K"), text));
    }
    EXPECT_EQ(tree.readFile(file()), QByteArray("[Dealer]\r\nName=Ann\r\n"));
}

TEST_F(IniFileTest, WindowsCodePageFilesStayReadable) {
    // 0xF6 cannot start valid UTF-8 here, so the file is decoded as Windows-1252 and City reads
    // "Köln".
    tree.writeFile(file(), "[S]\r\nCity=K\xf6ln\r\n"); // ö in Windows-1252
    EXPECT_EQ(IniFile::read(file(), QStringLiteral("S"), QStringLiteral("City")),
              QStringLiteral("K\u00f6ln"));
    ASSERT_TRUE(
        IniFile::write(file(), QStringLiteral("S"), QStringLiteral("Town"), QStringLiteral("M\u00fcnchen")));
    // "ü" fits the code page, so it is stored as the single byte 0xFC and the file keeps its
    // encoding.
    EXPECT_EQ(tree.readFile(file()), QByteArray("[S]\r\nCity=K\xf6ln\r\nTown=M\xfcnchen\r\n"));
    // A character the code page cannot hold turns the file into UTF-8 as a whole.
    ASSERT_TRUE(
        IniFile::write(file(), QStringLiteral("S"), QStringLiteral("Name"), QStringLiteral("\u4e2d")));
    // After U+4E2D forced UTF-8, City still reads "Köln". This shows the old 0xF6 byte was
    // re-encoded with the rest of the file, not left as a stray byte.
    const IniFile ini(file());
    EXPECT_EQ(ini.value(QStringLiteral("S"), QStringLiteral("City")), QStringLiteral("K\u00f6ln"));
    EXPECT_EQ(ini.value(QStringLiteral("S"), QStringLiteral("Name")), QStringLiteral("\u4e2d"));
}

TEST_F(IniFileTest, AByteOrderMarkStaysAMarkWhenTheCodePageFileBecomesUtf8) {
    // The mark says UTF-8 but the body is Windows-1252: the whole file is one encoding, the mark
    // included, so turning it into UTF-8 must not make the mark part of the first header.
    tree.writeFile(file(), "\xEF\xBB\xBF[Setting]\r\nName=Caf\xE9\r\nReportTo=boss@example.com\r\n");
    // Worked bytes: é, stored as 0xE9, becomes C3 A9 after conversion. The leading EF BB BF stays
    // a single mark rather than becoming three Windows-1252 characters inside the header.
    ASSERT_TRUE(IniFile::write(file(), QStringLiteral("Setting"), QStringLiteral("Subject"),
                               QStringLiteral("\u6392\u540d")));
    EXPECT_EQ(tree.readFile(file()),
              QByteArray("\xEF\xBB\xBF[Setting]\r\nName=Caf\xC3\xA9\r\n"
                         "ReportTo=boss@example.com\r\nSubject=\xE6\x8E\x92\xE5\x90\x8D\r\n"));
    const IniFile ini(file());
    EXPECT_EQ(ini.sections(), QStringList{QStringLiteral("Setting")});
    EXPECT_EQ(ini.value(QStringLiteral("Setting"), QStringLiteral("ReportTo")),
              QStringLiteral("boss@example.com"));
    EXPECT_EQ(ini.value(QStringLiteral("Setting"), QStringLiteral("Name")), QStringLiteral("Caf\u00e9"));
    EXPECT_EQ(ini.value(QStringLiteral("Setting"), QStringLiteral("Subject")),
              QStringLiteral("\u6392\u540d"));

    // A name that itself begins with U+FEFF (after the mark) keeps it: it is another section.
    tree.writeFile(file(), "\xEF\xBB\xBF[\xEF\xBB\xBF"
                           "A]\r\nk=1\r\n");
    EXPECT_EQ(IniFile::read(file(), QStringLiteral("\uFEFFA"), QStringLiteral("k")), QStringLiteral("1"));
    EXPECT_EQ(IniFile::read(file(), QStringLiteral("A"), QStringLiteral("k")), QString());
}

TEST_F(IniFileTest, AKeyBeginningWithU_FEFFReadsBack) {
    const QString key = QStringLiteral("\uFEFFName");
    ASSERT_TRUE(IniFile::write(file(), QStringLiteral("S"), key, QStringLiteral("Ann")));
    ASSERT_TRUE(IniFile::write(file(), QStringLiteral("S"), QStringLiteral("Name"), QStringLiteral("Bob")));
    EXPECT_EQ(tree.readFile(file()), QByteArray("[S]\r\n\xEF\xBB\xBFName=Ann\r\nName=Bob\r\n"));
    EXPECT_EQ(IniFile::read(file(), QStringLiteral("S"), key), QStringLiteral("Ann"));
    EXPECT_EQ(IniFile::read(file(), QStringLiteral("S"), QStringLiteral("Name")), QStringLiteral("Bob"));
    // Rewritten in place, not added again.
    ASSERT_TRUE(IniFile::write(file(), QStringLiteral("S"), key, QStringLiteral("Cy")));
    EXPECT_EQ(IniFile(file()).keys(QStringLiteral("S")), (QStringList{key, QStringLiteral("Name")}));
    EXPECT_EQ(IniFile::read(file(), QStringLiteral("S"), key), QStringLiteral("Cy"));
}

// Windows-1252 bytes may happen to form UTF-8 ("\xC3\xA9" is "Ã©" there): once the one byte that
// showed the code page is gone, the file must still read as the text it held.
TEST_F(IniFileTest, ACodePageFileKeepsItsTextWhenItsBytesWouldPassForUtf8) {
    // Only the 0xF6 byte in City marks this file as Windows-1252. Note's bytes C3 A9 would also
    // pass as UTF-8, but under the code page they read as the two characters "Ã©".
    const QByteArray original("[S]\r\nCity=K\xf6ln\r\nNote=\xC3\xA9\r\n");
    const struct {
        const char* name;
        std::function<bool(IniFile&)> change;
    } cases[] = {
        {"value replaced", [](IniFile& ini) { return ini.setValue("S", "City", "Bonn"); }},
        {"key removed", [](IniFile& ini) { return ini.removeKey("S", "City"); }},
    };
    for (const auto& c : cases) {
        tree.writeFile(file(), original);
        IniFile ini(file());
        // Note decodes as two characters before the change. The checks after it expect the same
        // text even once City no longer holds the distinguishing byte.
        ASSERT_EQ(ini.value("S", "Note"), QStringLiteral("\u00c3\u00a9")) << c.name;
        ASSERT_TRUE(c.change(ini)) << c.name;
        EXPECT_EQ(ini.value("S", "Note"), QStringLiteral("\u00c3\u00a9")) << c.name;
        EXPECT_EQ(IniFile::read(file(), "S", "Note"), QStringLiteral("\u00c3\u00a9")) << c.name;
        // A further write through the same object must also keep the code-page reading. It is
        // checked through both the written Town and the untouched Note.
        ASSERT_TRUE(ini.setValue("S", "Town", QStringLiteral("K\u00f6ln"))) << c.name;
        EXPECT_EQ(IniFile::read(file(), "S", "Town"), QStringLiteral("K\u00f6ln")) << c.name;
        EXPECT_EQ(IniFile::read(file(), "S", "Note"), QStringLiteral("\u00c3\u00a9")) << c.name;
    }
    // Bytes that still show the code page stay Windows-1252.
    tree.writeFile(file(), original);
    // With City unchanged, 0xF6 is still present, so the static write keeps Windows-1252 and
    // appends "ü" as 0xFC.
    ASSERT_TRUE(IniFile::write(file(), "S", "Town", QStringLiteral("M\u00fcnchen")));
    EXPECT_EQ(tree.readFile(file()), original + "Town=M\xfcnchen\r\n");
}

TEST_F(IniFileTest, FailedWriteReportsFalseAndKeepsTheFile) {
    // The parent folders do not exist, so write must return false without creating the file.
    const QString missingFolderFile = tree.path(QStringLiteral("no/such/folder.ini"));
    EXPECT_FALSE(
        IniFile::write(missingFolderFile, QStringLiteral("S"), QStringLiteral("K"), QStringLiteral("v")));
    EXPECT_FALSE(QFile::exists(missingFolderFile));
}
