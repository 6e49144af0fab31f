/*
 * Tests the registry-style calls of RegistryAPI over the temporary tree's file-backed store. A key
 * must be created before any value can be set in it. Values round-trip by type, and an unreadable
 * or missing value reads as the caller's default. Failures write a step trace to the error log
 * that leaves out the value's data.
 */
#include "core/RegistryAPI.h"
#include "core/QStringPrinter.h"
#include "support/TempTree.h"

#include <QRegularExpression>

using namespace RegistryAPI;

namespace {
const QString kKey = QStringLiteral("Software\\Orlenwood\\Veltrosa V5\\Preference");
}

class RegistryAPITest : public TempTreeTest {
protected:
    // Returns the error log as text, so tests can compare it and match regular expressions against
    // it.
    QString log() const { return QString::fromUtf8(tree.errorLog()); }
};

TEST_F(RegistryAPITest, CreateReportsWhetherTheKeyExistedAndWritesNeedAKey) {
    // The key does not exist yet, so setting fails and reading returns the given default.
    EXPECT_FALSE(SetRegistryValue(HKEY_CURRENT_USER, kKey, QStringLiteral("Proxy"), REG_SZ,
                                  QStringLiteral("p.example")));
    EXPECT_EQ(GetRegistryString(HKEY_CURRENT_USER, kKey, QStringLiteral("Proxy"), QStringLiteral("none")),
              QStringLiteral("none"));
    // CreateRegistryKey reports whether the key already existed: false the first time, true on the
    // second call.
    EXPECT_FALSE(CreateRegistryKey(HKEY_CURRENT_USER, kKey));
    EXPECT_TRUE(CreateRegistryKey(HKEY_CURRENT_USER, kKey));
    EXPECT_TRUE(SetRegistryValue(HKEY_CURRENT_USER, kKey, QStringLiteral("Proxy"), REG_SZ,
                                 QStringLiteral("p.example")));
    // Type 2 is not accepted for writing, so this set returns false.
    EXPECT_FALSE(SetRegistryValue(HKEY_CURRENT_USER, kKey, QStringLiteral("Other"), 2, QStringLiteral("x")));
    // Value names match whatever their case.
    EXPECT_EQ(GetRegistryString(HKEY_CURRENT_USER, kKey, QStringLiteral("PROXY")),
              QStringLiteral("p.example"));
    // The local machine's root is a store of its own.
    EXPECT_EQ(GetRegistryValue(HKEY_LOCAL_MACHINE, kKey, QStringLiteral("Proxy"), REG_SZ, 7), QVariant(7));
    // Neither the missing key nor the rejected type 2 write leaves anything in the log.
    EXPECT_TRUE(log().isEmpty());
}

TEST_F(RegistryAPITest, ValuesOfEachTypeRoundTrip) {
    CreateRegistryKey(HKEY_CURRENT_USER, kKey);
    const QString engine = QStringLiteral("Google (UK) / Images");
    const QString longText(5000, QLatin1Char('w'));
    // A key with a trailing backslash names the same key. Non-text data is stored as text, so 2.5
    // reads back as "2.5" and true as "True".
    SetRegistryValue(HKEY_CURRENT_USER, kKey + QStringLiteral("\\"), engine, REG_SZ, 2.5);
    SetRegistryValue(HKEY_CURRENT_USER, kKey, QStringLiteral("Long"), REG_SZ, longText);
    SetRegistryValue(HKEY_CURRENT_USER, kKey, QStringLiteral("Empty"), REG_SZ, QString());
    SetRegistryValue(HKEY_CURRENT_USER, kKey, QStringLiteral("Flag"), REG_SZ, true);
    SetRegistryValue(HKEY_CURRENT_USER, kKey, QStringLiteral("Bytes"), REG_BINARY,
                     QByteArray("\x01\x00\x02", 3));
    // A DWORD made from the text 41.5 is rounded and reads back as 42. The -3 below comes back
    // signed.
    SetRegistryValue(HKEY_CURRENT_USER, kKey, QStringLiteral("Count"), REG_DWORD, QStringLiteral("41.5"));
    SetRegistryValue(HKEY_CURRENT_USER, kKey, QStringLiteral("Negative"), REG_DWORD, -3);

    EXPECT_EQ(GetRegistryValue(HKEY_CURRENT_USER, kKey, engine, REG_SZ, QString()),
              QVariant(QStringLiteral("2.5")));
    EXPECT_EQ(GetRegistryString(HKEY_CURRENT_USER, kKey, QStringLiteral("Long")), longText);
    EXPECT_EQ(GetRegistryValue(HKEY_CURRENT_USER, kKey, QStringLiteral("Empty"), REG_SZ, QStringLiteral("d")),
              QVariant(QString()));
    EXPECT_EQ(GetRegistryString(HKEY_CURRENT_USER, kKey, QStringLiteral("Flag")), QStringLiteral("True"));
    EXPECT_EQ(GetRegistryValue(HKEY_CURRENT_USER, kKey, QStringLiteral("Bytes"), REG_BINARY, QVariant()),
              QVariant(QByteArray("\x01\x00\x02", 3)));
    EXPECT_EQ(GetRegistryValue(HKEY_CURRENT_USER, kKey, QStringLiteral("Count"), REG_DWORD, 0), QVariant(42));
    EXPECT_EQ(GetRegistryValue(HKEY_CURRENT_USER, kKey, QStringLiteral("Negative"), REG_DWORD, 0),
              QVariant(-3));
    // A value of another type, and one with no data at all, read as the default.
    EXPECT_EQ(GetRegistryValue(HKEY_CURRENT_USER, kKey, QStringLiteral("Count"), REG_SZ, QStringLiteral("d")),
              QVariant(QStringLiteral("d")));
    RegistryValue zeroLength;
    zeroLength.zeroLength = true;
    // RegistryStore::setValue writes the value straight into the store, with its zero-length flag
    // set.
    RegistryStore::setValue(HKEY_CURRENT_USER, kKey, QStringLiteral("Zero"), zeroLength);
    EXPECT_EQ(GetRegistryString(HKEY_CURRENT_USER, kKey, QStringLiteral("Zero"), QStringLiteral("d")),
              QStringLiteral("d"));

    // The store file has a bracketed header line for each key and quoted name="data" lines for its
    // values.
    const QByteArray file = tree.readFile(RegistryStore::filePath(HKEY_CURRENT_USER));
    EXPECT_TRUE(file.contains("[Software\\Orlenwood\\Veltrosa V5\\Preference]"));
    EXPECT_TRUE(file.contains("\"Google (UK) / Images\"=\"2.5\""));
    EXPECT_TRUE(log().isEmpty());
}

TEST_F(RegistryAPITest, UnsupportedTypeReadLogsItsStepTrace) {
    EXPECT_EQ(GetRegistryValue(HKEY_CURRENT_USER, kKey, QStringLiteral("X"), 2, QStringLiteral("d")),
              QVariant(QStringLiteral("d")));
    // Without the key, even the unsupported type 2 just returns the default.
    EXPECT_TRUE(log().isEmpty()); // a missing key is no error

    CreateRegistryKey(HKEY_CURRENT_USER, kKey);
    EXPECT_EQ(GetRegistryValue(HKEY_CURRENT_USER, kKey, QStringLiteral("X"), 2, QStringLiteral("d")),
              QVariant(QStringLiteral("d")));
    // Once the key exists, the unsupported type is logged, and the whole log must be this one
    // entry. It holds the error, a step line with the handle and key, a blank line and an end
    // marker.
    const QRegularExpression entry(
        QStringLiteral("^RegistryAPI_GetRegistryValue: Unsupported value type\r\n"
                       "log1  handle=: \\d+  KeyName=: Software\\\\Orlenwood\\\\Veltrosa V5\\\\Preference\r\n"
                       "\r\nGetRegistryValue End\r\n$"));
    EXPECT_TRUE(entry.match(log()).hasMatch()) << log().toStdString();
}

TEST_F(RegistryAPITest, AFailedConversionLogsWithoutTheValue) {
    CreateRegistryKey(HKEY_CURRENT_USER, kKey);
    // A DWORD set from non-numeric text fails with Type mismatch. Neither it nor the type 7 value
    // below is stored, which leaves the key with no value names.
    SetRegistryValue(HKEY_CURRENT_USER, kKey, QStringLiteral("TimeOut"), REG_DWORD,
                     QStringLiteral("secret-ish"));
    SetRegistryValue(HKEY_CURRENT_USER, kKey, QStringLiteral("Other"), 7, QStringLiteral("ignored"));
    EXPECT_TRUE(RegistryStore::valueNames(HKEY_CURRENT_USER, kKey).isEmpty());
    // The entry names the key and value but holds only one error, so the unsupported type 7 write
    // added nothing. The check below makes sure the data text is left out.
    const QRegularExpression entry(QStringLiteral("^RegistryAPI_SetRegistryValue:  Type mismatch\r\n"
                                                  "KeyName= [^\r\n]+Preference  ValueName=  TimeOut\r\n"
                                                  "log1  handle=: \\d+  KeyName=: [^\r\n]+Preference\r\n"
                                                  "end fo procedure\r\n$"));
    EXPECT_TRUE(entry.match(log()).hasMatch()) << log().toStdString();
    EXPECT_FALSE(log().contains(QStringLiteral("secret")));
}
