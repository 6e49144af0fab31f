/*
 * Tests for protectedvalue: protect turns text into a stored form without the clear text,
 * unprotect reads it back and reports through a flag whether it was protected, and isProtected
 * asks whether the present key opens a value. Each test runs in a TempTreeTest tree whose vendor
 * config folder holds the key file that protect leaves there.
 */
#include "platform/storage/ProtectedValue.h"
#include "support/TempTree.h"

#include <QFile>
#include <sys/resource.h>
#include <unistd.h>

using namespace protectedvalue;

class ProtectedValueTest : public TempTreeTest {
protected:
    QString keyFile() const { return tree.vendorConfigFolder() + QStringLiteral("/protect.key"); }
};

TEST_F(ProtectedValueTest, RoundTripsWithoutClearTextAndAPrivateKey) {
    const QString secret = QStringLiteral("s3cr\u00e9t password");
    const QString stored = protect(secret);
    ASSERT_FALSE(stored.isEmpty());
    EXPECT_FALSE(stored.contains(QStringLiteral("s3cr")));
    EXPECT_NE(protect(secret), stored); // a fresh nonce each time
    bool wasProtected = false;
    EXPECT_EQ(unprotect(stored, &wasProtected), secret);
    EXPECT_TRUE(wasProtected);
    EXPECT_TRUE(isProtected(stored));

    EXPECT_EQ(tree.readFile(keyFile()).size(), 32);
    // Only the user's and owner's read and write bits may be set on the key.
    EXPECT_EQ(QFile::permissions(keyFile()) &
                  ~(QFile::ReadUser | QFile::WriteUser | QFile::ReadOwner | QFile::WriteOwner),
              QFileDevice::Permissions());
    EXPECT_EQ(protect(QString()), QString());
}

TEST_F(ProtectedValueTest, PlainAndForeignValuesReadAsTheyStand) {
    const QString stored = protect(QStringLiteral("secret"));
    QString tampered = stored;
    // Swaps one character near the end for A or B, whichever differs, so the value no longer opens
    // and must come back unchanged.
    tampered[tampered.size() - 3] =
        tampered[tampered.size() - 3] == QLatin1Char('A') ? QLatin1Char('B') : QLatin1Char('A');
    const QString cases[] = {QStringLiteral("legacy-plain"), QStringLiteral("aGVsbG8="), QString(), tampered};
    for (const QString& value : cases) {
        bool wasProtected = true;
        EXPECT_EQ(unprotect(value, &wasProtected), value);
        EXPECT_FALSE(wasProtected);
    }
    // Another user's (or a lost) key cannot open it.
    ASSERT_TRUE(QFile::remove(keyFile()));
    EXPECT_FALSE(isProtected(stored));
}

TEST_F(ProtectedValueTest, NoKeyMeansNothingStored) {
    // The config folder is a file: no key can be made.
    ASSERT_TRUE(QFile::remove(keyFile()) || !QFile::exists(keyFile()));
    tree.writeFile(tree.path(QStringLiteral("blocked")), "x");
    qputenv("XDG_CONFIG_HOME", tree.path(QStringLiteral("blocked")).toUtf8());
    bool ok = true;
    EXPECT_EQ(protect(QStringLiteral("secret"), &ok), QString());
    EXPECT_FALSE(ok);
}

TEST_F(ProtectedValueTest, AKeyThatCannotBeReadNowIsNeverReplaced) {
    const QString stored = protect(QStringLiteral("secret"));
    ASSERT_FALSE(stored.isEmpty());
    // No file can be opened for a moment: the key file stays, and so do the secrets it opens.
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
    // dup returns the lowest free descriptor number: with 0 to 4 open it gives 5, and a soft limit
    // of 5 then lets no new file open.
    const int lowestFree = dup(0);
    ASSERT_GE(lowestFree, 0);
    close(lowestFree);
    rlimit lowered = saved;
    lowered.rlim_cur = static_cast<rlim_t>(lowestFree);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &lowered), 0);
    bool ok = true;
    const QString whileBlocked = protect(QStringLiteral("other"), &ok);
    // The limit is put back before the checks, so the unprotect below can open the key file again.
    setrlimit(RLIMIT_NOFILE, &saved);
    EXPECT_FALSE(ok);
    EXPECT_EQ(whileBlocked, QString());
    // Still opening shows the key file kept its old key while it could not be read.
    EXPECT_EQ(unprotect(stored), QStringLiteral("secret"));
}
