/*
 * Exercises RegistryStore, a registry-like store that keeps each root as a REGEDIT4 text file in
 * the vendor config folder, through its static calls on the current-user root. The tests expect a
 * fresh tree to hold no keys, so createKey must run before setValue can store anything. Reads,
 * name listings, batches and failed writes are checked both through the API and against the file's
 * own bytes. Key paths and value names match without regard to case, but the spelling first
 * written is the one kept. A Batch holds writes in memory until commit, and a write the file
 * system refuses changes neither the file nor later reads.
 */
#include "platform/storage/RegistryStore.h"
#include "support/FileSizeLimit.h"
#include "support/TempTree.h"

#include <QFile>
#include <sys/stat.h>

namespace {
// The key path most tests use; several pass it upper- or lower-cased to check that lookups ignore
// case.
const QString kPreference = QStringLiteral("Software\\Orlenwood\\Veltrosa V5\\Preference");
// Shorthand for the current-user root, whose file the first test expects to be HKCU.reg in the
// vendor config folder.
constexpr auto HKCU = RegistryRoot::CurrentUser;
} // namespace

// The TempTreeTest base supplies `tree`, whose vendor config folder holds the store's files.
class RegistryStoreTest : public TempTreeTest {};

TEST_F(RegistryStoreTest, KeysAreCreatedLevelByLevelAndMatchWithoutCase) {
    EXPECT_FALSE(RegistryStore::keyExists(HKCU, kPreference));
    bool existed = true;
    // existed starts true, so reading false afterwards proves createKey itself reported the key as
    // new.
    ASSERT_TRUE(RegistryStore::createKey(HKCU, kPreference, &existed));
    EXPECT_FALSE(existed);
    // Creating the deep path also created each level above it, and the parent is found through an
    // all-lower-case spelling.
    EXPECT_TRUE(RegistryStore::keyExists(HKCU, QStringLiteral("software\\orlenwood")));
    // The upper-cased path resolves to the key just made, so nothing new is created and existed
    // comes back true.
    ASSERT_TRUE(RegistryStore::createKey(HKCU, kPreference.toUpper(), &existed));
    EXPECT_TRUE(existed);
    EXPECT_EQ(RegistryStore::filePath(HKCU), tree.vendorConfigFolder() + QStringLiteral("/HKCU.reg"));
    // Each root is its own file: the same path under LocalMachine stays absent.
    EXPECT_FALSE(RegistryStore::keyExists(RegistryRoot::LocalMachine, kPreference));
}

TEST_F(RegistryStoreTest, ValuesRoundTripThroughReadableText) {
    ASSERT_TRUE(RegistryStore::createKey(HKCU, kPreference));
    // The name holds quotes, a backslash, brackets and an equals sign, and the text holds CR, LF,
    // a non-ASCII letter and an embedded NUL; the text file must escape and restore every one of
    // them exactly.
    const QString awkwardName = QStringLiteral("Yahoo! (UK) / \"Ireland\" \\ [x]=y");
    const QString awkwardText =
        QStringLiteral("C:\\Data \"q\"\nline2\r\u00e9") + QChar(0) + QStringLiteral("z");
    // A string value with zeroLength set must stay distinct from the plain empty string in the
    // "Empty" case.
    RegistryValue zero = RegistryValue::fromString(QString());
    zero.zeroLength = true;
    // Eight cases: ordinary text, awkward text, empty and zero-length strings, bytes including 00
    // and ff, empty bytes, a DWORD with its top bits set, and a value with a null name.
    const struct {
        QString name;
        RegistryValue value;
    } cases[] = {{QStringLiteral("Proxy"), RegistryValue::fromString(QStringLiteral("proxy.example"))},
                 {awkwardName, RegistryValue::fromString(awkwardText)},
                 {QStringLiteral("Empty"), RegistryValue::fromString(QString())},
                 {QStringLiteral("Zero"), zero},
                 {QStringLiteral("Bytes"), RegistryValue::fromBytes(QByteArray("\x00\x01\xff", 3))},
                 {QStringLiteral("NoBytes"), RegistryValue::fromBytes(QByteArray())},
                 {QStringLiteral("Number"), RegistryValue::fromDWord(0xfffffffe)},
                 {QString(), RegistryValue::fromString(QStringLiteral("default value"))}};
    for (const auto& c : cases)
        ASSERT_TRUE(RegistryStore::setValue(HKCU, kPreference, c.name, c.value)) << c.name.toStdString();
    for (const auto& c : cases) {
        // Reading with a lower-cased key and upper-cased names makes every lookup depend on
        // case-insensitive matching; the null name stays null when upper-cased.
        const auto read = RegistryStore::value(HKCU, kPreference.toLower(), c.name.toUpper());
        ASSERT_TRUE(read.has_value()) << c.name.toStdString();
        // Every field is compared, not just the one the type uses, so stray data left in another
        // field would fail.
        EXPECT_EQ(read->type, c.value.type);
        EXPECT_EQ(read->text, c.value.text);
        EXPECT_EQ(read->bytes, c.value.bytes);
        EXPECT_EQ(read->number, c.value.number);
        EXPECT_EQ(read->zeroLength, c.value.zeroLength);
    }
    // Eight distinct names give eight entries, the null-named value among them.
    EXPECT_EQ(RegistryStore::valueNames(HKCU, kPreference).size(), std::size(cases));

    // The file is checked as text: the REGEDIT4 header, the key in brackets with its original
    // case, a DWORD as eight lower-case hex digits and bytes as comma-separated hex pairs.
    const QByteArray text = tree.readFile(RegistryStore::filePath(HKCU));
    EXPECT_TRUE(text.startsWith("REGEDIT4\n"));
    EXPECT_TRUE(text.contains("[Software\\Orlenwood\\Veltrosa V5\\Preference]\n"));
    EXPECT_TRUE(text.contains("\"Proxy\"=\"proxy.example\"\n"));
    EXPECT_TRUE(text.contains("\"Number\"=dword:fffffffe\n"));
    EXPECT_TRUE(text.contains("\"Bytes\"=hex:00,01,ff\n"));
    // Neither group nor others may read the file.
    EXPECT_EQ(QFile::permissions(RegistryStore::filePath(HKCU)) & (QFile::ReadOther | QFile::ReadGroup), 0);
}

TEST_F(RegistryStoreTest, WritingNeverCreatesAKey) {
    // setValue on a missing key fails instead of creating it, and nothing is left to read
    // afterwards.
    EXPECT_FALSE(
        RegistryStore::setValue(HKCU, kPreference, QStringLiteral("A"), RegistryValue::fromString("b")));
    EXPECT_FALSE(RegistryStore::value(HKCU, kPreference, QStringLiteral("A")).has_value());
    EXPECT_FALSE(RegistryStore::keyExists(HKCU, kPreference));
}

TEST_F(RegistryStoreTest, ReplacesKeepsNameCaseAndDeletes) {
    ASSERT_TRUE(RegistryStore::createKey(HKCU, kPreference));
    ASSERT_TRUE(RegistryStore::setValue(HKCU, kPreference, QStringLiteral("TimeOut"),
                                        RegistryValue::fromString("30")));
    // A second name that differs only in case replaces the value, yet listing shows the spelling
    // "TimeOut" used first.
    ASSERT_TRUE(RegistryStore::setValue(HKCU, kPreference, QStringLiteral("TIMEOUT"),
                                        RegistryValue::fromString("60")));
    EXPECT_EQ(RegistryStore::valueNames(HKCU, kPreference), QStringList{QStringLiteral("TimeOut")});
    // Writing what is there already leaves the file alone.
    const auto inode = [] {
        struct stat info {};
        ::stat(QFile::encodeName(RegistryStore::filePath(HKCU)).constData(), &info);
        return info.st_ino;
    };
    const auto before = inode();
    ASSERT_TRUE(RegistryStore::setValue(HKCU, kPreference, QStringLiteral("timeout"),
                                        RegistryValue::fromString("60")));
    EXPECT_EQ(inode(), before);
    EXPECT_EQ(RegistryStore::value(HKCU, kPreference, QStringLiteral("timeout"))->text, QStringLiteral("60"));
    // Deleting matches the name without case as well.
    EXPECT_TRUE(RegistryStore::deleteValue(HKCU, kPreference, QStringLiteral("timeOUT")));
    EXPECT_FALSE(RegistryStore::value(HKCU, kPreference, QStringLiteral("TimeOut")).has_value());
}

TEST_F(RegistryStoreTest, HandWrittenAndDamagedLinesAreTolerated) {
    // The file uses CRLF endings and a trailing backslash on the key; an unbalanced quote, a bare
    // line and a DWORD with non-hex digits are skipped while the lines after them still load,
    // leaving only Good and Last.
    tree.writeFile(tree.vendorConfigFolder() + QStringLiteral("/HKCU.reg"),
                   "REGEDIT4\r\n\r\n[Software\\A\\]\r\n\"Good\"=\"1\"\r\n\"Broken=\"2\r\ngarbage\r\n"
                   "\"Num\"=dword:zz\r\n\"Last\"=\"3\"\r\n");
    // The trailing backslash is dropped, so the key is found as Software\A.
    EXPECT_TRUE(RegistryStore::keyExists(HKCU, QStringLiteral("Software\\A")));
    EXPECT_EQ(RegistryStore::valueNames(HKCU, QStringLiteral("Software\\A")),
              (QStringList{QStringLiteral("Good"), QStringLiteral("Last")}));
}

TEST_F(RegistryStoreTest, AFileChangedOnDiskIsReadAgain) {
    const QString file = tree.vendorConfigFolder() + QStringLiteral("/HKCU.reg");
    // Rewritten in place, at once and to the same size: the values read before must not stay.
    for (const char* value : {"1", "2", "3"}) {
        tree.writeFile(file, QByteArray("REGEDIT4\n\n[Software\\A]\n\"V\"=\"") + value + "\"\n");
        // The lower-case "v" finds the value written as "V".
        const auto read = RegistryStore::value(HKCU, QStringLiteral("Software\\A"), QStringLiteral("v"));
        ASSERT_TRUE(read.has_value());
        EXPECT_EQ(read->text, QString::fromLatin1(value));
    }
    // With the file gone the key reads as absent, so a missing file behaves like an empty store.
    QFile::remove(file);
    EXPECT_FALSE(RegistryStore::keyExists(HKCU, QStringLiteral("Software\\A")));
}

TEST_F(RegistryStoreTest, ABatchWritesOnceAtCommitOrNotAtAll) {
    ASSERT_TRUE(RegistryStore::createKey(HKCU, kPreference));
    const QString file = RegistryStore::filePath(HKCU);
    const QByteArray before = tree.readFile(file);
    {
        RegistryStore::Batch batch(HKCU);
        // Creating a key while the batch is open is held back with the value writes.
        ASSERT_TRUE(RegistryStore::createKey(HKCU, kPreference + QStringLiteral("\\Sub")));
        ASSERT_TRUE(
            RegistryStore::setValue(HKCU, kPreference, QStringLiteral("A"), RegistryValue::fromString("1")));
        // Reads see the batch; the file does not until the commit.
        EXPECT_EQ(RegistryStore::value(HKCU, kPreference, QStringLiteral("a"))->text, QStringLiteral("1"));
        // The file keeps its bytes until commit, even though reads already return the pending
        // value.
        EXPECT_EQ(tree.readFile(file), before);
        ASSERT_TRUE(batch.commit());
    }
    EXPECT_TRUE(tree.readFile(file).contains("\"A\"=\"1\""));
    EXPECT_TRUE(tree.readFile(file).contains("[Software\\Orlenwood\\Veltrosa V5\\Preference\\Sub]"));

    // Ended without a commit: dropped.
    const QByteArray committed = tree.readFile(file);
    {
        // Destroying a batch without commit discards its writes from memory as well, so B is not
        // found afterwards.
        RegistryStore::Batch batch(HKCU);
        RegistryStore::setValue(HKCU, kPreference, QStringLiteral("B"), RegistryValue::fromString("2"));
    }
    EXPECT_FALSE(RegistryStore::value(HKCU, kPreference, QStringLiteral("B")).has_value());
    EXPECT_EQ(tree.readFile(file), committed);

    // A commit that cannot be written stores nothing and says so.
    {
        RegistryStore::Batch batch(HKCU);
        RegistryStore::setValue(HKCU, kPreference, QStringLiteral("Big"),
                                RegistryValue::fromString(QString(4000, QLatin1Char('x'))));
        // Files are capped at 100 bytes beyond the committed size, so the 4000-character value
        // cannot fit and the commit's write fails; active() confirms the cap took effect, without
        // which the test would prove nothing.
        FileSizeLimit limit(static_cast<rlim_t>(committed.size()) + 100);
        ASSERT_TRUE(limit.active());
        EXPECT_FALSE(batch.commit());
    }
    // The failed commit leaves the file unchanged and drops the pending value from memory.
    EXPECT_EQ(tree.readFile(file), committed);
    EXPECT_FALSE(RegistryStore::value(HKCU, kPreference, QStringLiteral("Big")).has_value());
}

TEST_F(RegistryStoreTest, AWriteThatFailsIsReportedAndNotRemembered) {
    ASSERT_TRUE(RegistryStore::createKey(HKCU, kPreference));
    const QByteArray before = tree.readFile(RegistryStore::filePath(HKCU));
    {
        // The same cap without a batch: setValue itself reports the failure, and the in-memory
        // copy does not keep the value.
        FileSizeLimit limit(static_cast<rlim_t>(before.size()) + 100);
        ASSERT_TRUE(limit.active());
        EXPECT_FALSE(RegistryStore::setValue(HKCU, kPreference, QStringLiteral("Big"),
                                             RegistryValue::fromString(QString(4000, QLatin1Char('x')))));
    }
    EXPECT_FALSE(RegistryStore::value(HKCU, kPreference, QStringLiteral("Big")).has_value());
    EXPECT_EQ(tree.readFile(RegistryStore::filePath(HKCU)), before);
}
