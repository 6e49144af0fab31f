/*
 * Tests SqliteDatabase and its RankingRecordSet and SqliteTransaction helpers on files the fixture
 * creates with the raw sqlite3 API, since open never creates one. Values go in as bound parameters
 * and come out through typed field readers that find fields without regard to case and throw
 * vb::VbError with a number on a bad read. Further tests cover a C++ text predicate registered as
 * an SQL function, escaping for LIKE, and transactions that roll back when their scope ends
 * without a commit.
 */
#include "platform/database/SqliteDatabase.h"
#include "platform/vb/VbError.h"
#include "support/TempTree.h"

#include <QFile>
#include <gtest/gtest.h>
#include <sqlite3.h>

namespace {

// The fixture makes each test's database from a file holding table t: name text with NOCASE
// collation, an integer n and a double x.
class SqliteDatabaseTest : public TempTreeTest {
protected:
    // A new empty database file; SqliteDatabase itself never creates one.
    QString createFile(const QString& name = QStringLiteral("test.db")) {
        const QString path = tree.path(name);
        sqlite3* db = nullptr;
        EXPECT_EQ(sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                                  nullptr),
                  SQLITE_OK);
        sqlite3_exec(db, "CREATE TABLE t (name TEXT COLLATE NOCASE, n INTEGER, x DOUBLE)", nullptr, nullptr,
                     nullptr);
        sqlite3_close(db);
        return path;
    }
};

TEST_F(SqliteDatabaseTest, OpenNeverCreatesAMissingFile) {
    SqliteDatabase db;
    // open fails without a path and with a missing one, records an error and leaves no file;
    // execute on the unopened database fails too.
    EXPECT_FALSE(db.open()); // no path
    db.setPath(tree.path("missing.db"));
    EXPECT_FALSE(db.open());
    EXPECT_FALSE(db.lastError().isEmpty());
    EXPECT_FALSE(QFile::exists(tree.path("missing.db")));
    EXPECT_FALSE(db.execute(QStringLiteral("SELECT 1")));
}

TEST_F(SqliteDatabaseTest, ValuesAreBoundVerbatimAndReadBackByType) {
    SqliteDatabase db;
    db.setPath(createFile());
    ASSERT_TRUE(db.open());
    // The text holds a quote and statement terminators, so only binding stores it as the very text
    // inserted.
    const QString hostile = QStringLiteral("x'); DROP TABLE t;-- \u00e9");
    ASSERT_TRUE(
        db.execute(QStringLiteral("INSERT INTO t VALUES (?, ?, ?)"), {hostile, qint64(5000000000), 2.5}));
    // A null QString, an empty QVariant and 1e12 check how nulls and large doubles are stored and
    // read.
    ASSERT_TRUE(db.execute(QStringLiteral("INSERT INTO t VALUES (?, ?, ?)"), {QString(), QVariant(), 1e12}));

    // Ordering by x puts the 2.5 row first; the alias Name is later found as NAME.
    std::optional<RankingRecordSet> rows =
        db.query(QStringLiteral("SELECT name AS Name, n, x FROM t ORDER BY x"));
    ASSERT_TRUE(rows);
    ASSERT_EQ(rows->recordCount(), 2);
    EXPECT_EQ(rows->fieldText(QStringLiteral("NAME")), hostile);
    EXPECT_EQ(rows->fieldInt64(QStringLiteral("n")), 5000000000LL);
    EXPECT_THROW(rows->fieldLong(QStringLiteral("n")), vb::VbError); // beyond 32 bits
    EXPECT_EQ(rows->fieldLong(QStringLiteral("X")), 2);              // 2.5 to the even neighbour
    EXPECT_EQ(rows->fieldText(QStringLiteral("x")), QStringLiteral("2.5"));
    rows->moveNext();
    // n was bound from an empty QVariant, so it holds NULL.
    EXPECT_TRUE(rows->isNull(QStringLiteral("n")));
    EXPECT_FALSE(rows->isNull(QStringLiteral("name"))); // a null QString is stored as ""
    // 1e12 reads back as integer digits, without an exponent.
    EXPECT_EQ(rows->fieldText(QStringLiteral("x")), QStringLiteral("1000000000000"));
    // fieldLong reads NULL as 0.
    EXPECT_EQ(rows->fieldLong(QStringLiteral("n")), 0);
    rows->moveNext();
    EXPECT_TRUE(rows->eof());
    // Reading past the last row throws VbError with number 3021, and an unknown field name throws
    // 3265.
    try {
        rows->fieldText(QStringLiteral("name"));
        FAIL() << "read past the end";
    } catch (const vb::VbError& e) {
        EXPECT_EQ(e.number(), 3021);
    }
    rows->moveFirst();
    try {
        rows->fieldText(QStringLiteral("missing"));
        FAIL() << "unknown field";
    } catch (const vb::VbError& e) {
        EXPECT_EQ(e.number(), 3265);
    }
    // tableExists finds t under the upper-case name.
    EXPECT_TRUE(db.tableExists(QStringLiteral("T")));
}

TEST_F(SqliteDatabaseTest, ATextPredicateAnswersStatementsButNotViewsAndGoesWhenRemoved) {
    SqliteDatabase db;
    db.setPath(createFile());
    ASSERT_TRUE(db.open());
    ASSERT_TRUE(
        db.execute(QStringLiteral("INSERT INTO t (name, n) VALUES ('keep', 1), ('drop', 2), (NULL, 4), "
                                  "('k\u00e9ep', 8)")));
    QStringList asked;
    // The predicate gets the raw UTF-8 bytes and accepts any name whose first byte is "k".
    ASSERT_TRUE(db.defineTextPredicate(QStringLiteral("wanted"), [&](std::string_view utf8) {
        asked << QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
        return utf8.substr(0, 1) == "k";
    }));
    auto sum = db.query(QStringLiteral("SELECT SUM(CASE WHEN wanted(name) THEN n ELSE 0 END) s FROM t"));
    ASSERT_TRUE(sum);
    // keep (1) and kéep (8) are accepted, drop (2) is not, and the NULL row (4) never reaches the
    // predicate, giving 1 + 8 = 9.
    EXPECT_EQ(sum->fieldLong(QStringLiteral("s")), 9);
    EXPECT_EQ(asked, (QStringList{"keep", "drop", QStringLiteral("k\u00e9ep")})); // NULL is not asked
    // A view stored in the file cannot reach the program's function.
    ASSERT_TRUE(db.execute(QStringLiteral("CREATE VIEW v AS SELECT wanted(name) w FROM t")));
    // Creating the view succeeds; only querying it fails.
    EXPECT_FALSE(db.query(QStringLiteral("SELECT * FROM v")));
    // Once removed, the function name is unknown and a statement using it fails.
    db.removeFunction(QStringLiteral("wanted"));
    EXPECT_FALSE(db.query(QStringLiteral("SELECT wanted(name) FROM t")));
}

TEST_F(SqliteDatabaseTest, EscapedLikeMatchesWildcardsLiterally) {
    SqliteDatabase db;
    db.setPath(createFile());
    ASSERT_TRUE(db.open());
    // The names hold %, _, a quote and a backslash, with one differing only in letter case.
    for (const char* name : {"a.com/%_'", "a.com/xy'", "a.com/\\x", "A.COM/%_'Z"})
        ASSERT_TRUE(db.execute(QStringLiteral("INSERT INTO t (name) VALUES (?)"), {QString::fromUtf8(name)}));
    auto count = [&](const QString& text) {
        auto rows = db.query(QStringLiteral("SELECT name FROM t WHERE name LIKE ? ESCAPE '\\'"),
                             {u'%' + SqliteDatabase::escapeLike(text) + u'%'});
        return rows ? rows->recordCount() : -1;
    };
    // Unescaped, % and _ would also match "a.com/xy'"; escaped, only the two rows containing
    // "/%_'" match, the upper-case one through LIKE's case-insensitive ASCII matching.
    EXPECT_EQ(count(QStringLiteral("/%_'")), 2); // both cases, not "xy'"
    // The backslash is escaped too, so only "a.com/\x" matches.
    EXPECT_EQ(count(QStringLiteral("\\x")), 1);
    // A literal underscore occurs in just two names.
    EXPECT_EQ(count(QStringLiteral("_")), 2);
}

TEST_F(SqliteDatabaseTest, TransactionRollsBackUnlessCommitted) {
    SqliteDatabase db;
    db.setPath(createFile());
    ASSERT_TRUE(db.open());
    {
        // This transaction ends without commit, so its insert is rolled back and the database
        // leaves the transaction.
        SqliteTransaction transaction(db);
        ASSERT_TRUE(transaction.isActive());
        EXPECT_TRUE(db.inTransaction());
        db.execute(QStringLiteral("INSERT INTO t (name) VALUES ('lost')"));
    }
    EXPECT_FALSE(db.inTransaction());
    {
        SqliteTransaction transaction(db);
        db.execute(QStringLiteral("INSERT INTO t (name) VALUES ('kept')"));
        EXPECT_TRUE(transaction.commit());
    }
    auto rows = db.query(QStringLiteral("SELECT name FROM t"));
    ASSERT_TRUE(rows);
    ASSERT_EQ(rows->recordCount(), 1);
    EXPECT_EQ(rows->fieldText(QStringLiteral("name")), QStringLiteral("kept"));
    // An unknown column makes the query fail and sets lastError.
    EXPECT_FALSE(db.query(QStringLiteral("SELECT nothing FROM t")));
    EXPECT_FALSE(db.lastError().isEmpty());
}

} // namespace
