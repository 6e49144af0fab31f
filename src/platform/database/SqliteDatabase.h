#pragma once

#include "platform/database/RankingRecordSet.h"

#include <QString>
#include <QVariant>
#include <QVariantList>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

// One prepared statement. Values are always bound, never written into the SQL text.
class SqliteStatement {
public:
    enum class Step { Row, Done, Error };

    SqliteStatement() = default;
    SqliteStatement(sqlite3* db, const QString& sql);
    ~SqliteStatement();
    SqliteStatement(SqliteStatement&& other) noexcept;
    SqliteStatement& operator=(SqliteStatement&& other) noexcept;
    SqliteStatement(const SqliteStatement&) = delete;
    SqliteStatement& operator=(const SqliteStatement&) = delete;

    bool isValid() const { return m_stmt != nullptr; }

    // 1-based parameter positions. A null QString binds as an empty text, never as NULL.
    bool bind(int index, const QString& text);
    bool bind(int index, qint64 number);
    bool bind(int index, int32_t number) { return bind(index, static_cast<qint64>(number)); }
    bool bind(int index, double number);
    bool bindNull(int index);
    // QString, integer, double or null values, in parameter order.
    bool bindAll(const QVariantList& values);

    Step step();
    // Ready to run again with new values.
    void reset();

    int columnCount() const;
    QString columnName(int column) const;
    bool isNull(int column) const;
    QString text(int column) const;
    // The column's UTF-8 bytes, valid until the next step or reset.
    std::string_view utf8(int column) const;
    qint64 int64(int column) const;
    double real(int column) const;
    RankingRecordSet::Value value(int column) const;

    // The message of the last failure ("" when none).
    const QString& lastError() const { return m_error; }
    // SQLite's extended result code of the last failure (0 when none).
    int lastErrorCode() const { return m_errorCode; }

private:
    bool check(int rc);
    void fail(int rc);

    sqlite3* m_db = nullptr;
    sqlite3_stmt* m_stmt = nullptr;
    QString m_error;
    int m_errorCode = 0;
};

// A connection to one SQLite file. The file must exist: a vanished database never becomes a new,
// empty one. Waits up to five seconds for another connection's lock.
class SqliteDatabase {
public:
    enum class Access { ReadWrite, ReadOnly };
    // What a failure means to a caller that must tell a file it may use later from one it never can.
    enum class Failure {
        None,
        Busy,         // another connection holds a lock past the wait
        NotADatabase, // the file is not an SQLite database, or is corrupt
        HotJournal,   // a write that did not finish must be rolled back, which a read-only connection cannot
        Other
    };

    SqliteDatabase() = default;
    ~SqliteDatabase();
    SqliteDatabase(const SqliteDatabase&) = delete;
    SqliteDatabase& operator=(const SqliteDatabase&) = delete;

    void setPath(const QString& path) { m_path = path; }
    const QString& path() const { return m_path; }

    // Read-only: nothing is ever written to the file or beside it (no journal, not even a rollback),
    // and the file is not read until a statement asks, with the default page cache: a short look.
    bool open(Access access = Access::ReadWrite);
    void close();
    // How long a statement waits for another connection's lock (five seconds from open).
    void setBusyTimeout(int milliseconds);
    bool isOpen() const { return m_db != nullptr; }

    // A statement that returns no rows; false (see lastError) on failure.
    bool execute(const QString& sql, const QVariantList& values = {});
    // Several statements without values (schema scripts).
    bool executeScript(const QString& sql);
    // A query whose rows are read whole into memory; nullopt (see lastError) on failure.
    std::optional<RankingRecordSet> query(const QString& sql, const QVariantList& values = {});
    SqliteStatement prepare(const QString& sql);

    bool tableExists(const QString& name);
    bool inTransaction() const;
    // Makes `name`(text) a function of this connection's statements (not of triggers or views) that
    // answers 1 or 0 from `predicate`, given the text's UTF-8 bytes (NULL gives 0). Defined until
    // removeFunction or the connection closes. False (see lastError) on failure.
    bool defineTextPredicate(const QString& name, std::function<bool(std::string_view utf8)> predicate);
    void removeFunction(const QString& name);
    // The rowid of the last row this connection inserted; an upsert that updated leaves it alone.
    qint64 lastInsertRowId() const;

    const QString& lastError() const { return m_error; }
    int lastErrorCode() const { return m_errorCode; }
    Failure lastFailure() const;
    void setLastError(const QString& error, int code = 0) {
        m_error = error;
        m_errorCode = code;
    }
    sqlite3* handle() const { return m_db; }

    // Text for `LIKE ? ESCAPE '\'` that matches itself literally: "%", "_" and "\" are escaped.
    static QString escapeLike(const QString& text);

private:
    void failWith(const SqliteStatement& statement) {
        setLastError(statement.lastError(), statement.lastErrorCode());
    }

    QString m_path;
    sqlite3* m_db = nullptr;
    QString m_error;
    int m_errorCode = 0;
};

// BEGIN IMMEDIATE on construction; rolls back on destruction unless committed.
class SqliteTransaction {
public:
    explicit SqliteTransaction(SqliteDatabase& db);
    ~SqliteTransaction();
    SqliteTransaction(const SqliteTransaction&) = delete;
    SqliteTransaction& operator=(const SqliteTransaction&) = delete;

    bool isActive() const { return m_active; }
    bool commit();
    void rollback();

private:
    SqliteDatabase& m_db;
    bool m_active = false;
};
