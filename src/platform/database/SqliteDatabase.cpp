/*
 * Wraps SQLite's C API in three types. SqliteStatement owns one prepared statement and records its
 * own failure text and code. SqliteDatabase owns the connection, prepares statements, and copies a
 * statement's failure into its own lastError through failWith. query() steps a statement to the
 * end and copies every row into a RankingRecordSet, so no statement outlives the call.
 * SqliteTransaction brackets work in BEGIN IMMEDIATE and COMMIT, and rolls back if it is not
 * committed.
 */
#include "platform/database/SqliteDatabase.h"

#include <sqlite3.h>

namespace {
QString sqliteMessage(sqlite3* db, int rc) {
    // sqlite3_errmsg describes the connection's latest error, which may come from another call. It
    // is used only when its code matches rc; otherwise the generic text for rc is used.
    if (db != nullptr && sqlite3_errcode(db) == rc)
        return QString::fromUtf8(sqlite3_errmsg(db));
    return QString::fromUtf8(sqlite3_errstr(rc));
}
} // namespace

// --- SqliteStatement -------------------------------------------------------------------------

SqliteStatement::SqliteStatement(sqlite3* db, const QString& sql) : m_db(db) {
    // With no connection the statement stays invalid, carrying a message and error code 0.
    if (db == nullptr) {
        m_error = QStringLiteral("The database is not open");
        return;
    }
    QByteArray utf8 = sql.toUtf8();
    int rc = sqlite3_prepare_v2(db, utf8.constData(), static_cast<int>(utf8.size()), &m_stmt, nullptr);
    if (rc != SQLITE_OK) {
        fail(rc);
        // Finalizing a null handle does nothing. Resetting to null keeps isValid() false.
        sqlite3_finalize(m_stmt);
        m_stmt = nullptr;
    }
}

SqliteStatement::~SqliteStatement() {
    sqlite3_finalize(m_stmt);
}

SqliteStatement::SqliteStatement(SqliteStatement&& other) noexcept
    : m_db(other.m_db), m_stmt(other.m_stmt), m_error(std::move(other.m_error)),
      m_errorCode(other.m_errorCode) {
    // The moved-from object gives up the handle, so only one destructor finalizes it.
    other.m_stmt = nullptr;
}

SqliteStatement& SqliteStatement::operator=(SqliteStatement&& other) noexcept {
    if (this != &other) {
        // The current handle is finalized before another is taken over, so it does not leak.
        sqlite3_finalize(m_stmt);
        m_db = other.m_db;
        m_stmt = other.m_stmt;
        m_error = std::move(other.m_error);
        m_errorCode = other.m_errorCode;
        other.m_stmt = nullptr;
    }
    return *this;
}

void SqliteStatement::fail(int rc) {
    m_error = sqliteMessage(m_db, rc);
    m_errorCode = rc; // extended: open() asks for extended result codes
}

bool SqliteStatement::check(int rc) {
    if (rc == SQLITE_OK)
        return true;
    fail(rc);
    return false;
}

bool SqliteStatement::bind(int index, const QString& text) {
    if (!m_stmt)
        return false;
    QByteArray utf8 = text.toUtf8();
    // A null QString converts to a null QByteArray, and a null pointer would bind SQL NULL;
    // passing "" binds empty text instead. SQLITE_TRANSIENT makes SQLite copy the bytes, since
    // utf8 dies on return.
    return check(sqlite3_bind_text(m_stmt, index, utf8.isNull() ? "" : utf8.constData(),
                                   static_cast<int>(utf8.size()), SQLITE_TRANSIENT));
}

bool SqliteStatement::bind(int index, qint64 number) {
    return m_stmt && check(sqlite3_bind_int64(m_stmt, index, number));
}

bool SqliteStatement::bind(int index, double number) {
    return m_stmt && check(sqlite3_bind_double(m_stmt, index, number));
}

bool SqliteStatement::bindNull(int index) {
    return m_stmt && check(sqlite3_bind_null(m_stmt, index));
}

bool SqliteStatement::bindAll(const QVariantList& values) {
    // List position i binds parameter i+1. The loop stops at the first failure, and earlier
    // bindings stay in place.
    for (int i = 0; i < values.size(); ++i) {
        const QVariant& value = values[i];
        bool ok;
        switch (value.typeId()) {
        case QMetaType::UnknownType:
            ok = bindNull(i + 1);
            break;
        // A bool binds as the integer 0 or 1.
        case QMetaType::Bool:
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::Long:
        case QMetaType::LongLong:
        case QMetaType::Short:
            ok = bind(i + 1, value.toLongLong());
            break;
        case QMetaType::Double:
        case QMetaType::Float:
            ok = bind(i + 1, value.toDouble());
            break;
        default:
            // Any other type binds NULL if the variant is null, except a null QString, which binds
            // as empty text. All remaining types bind through toString().
            ok = value.isNull() && value.typeId() != QMetaType::QString ? bindNull(i + 1)
                                                                        : bind(i + 1, value.toString());
        }
        if (!ok)
            return false;
    }
    return true;
}

SqliteStatement::Step SqliteStatement::step() {
    if (!m_stmt)
        return Step::Error;
    int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW)
        return Step::Row;
    if (rc == SQLITE_DONE)
        return Step::Done;
    // Any code other than ROW or DONE is kept as the statement's failure.
    fail(rc);
    return Step::Error;
}

void SqliteStatement::reset() {
    if (!m_stmt)
        return;
    sqlite3_reset(m_stmt);
    // Clearing sets every parameter back to NULL, so a value bound in the previous run cannot
    // carry over.
    sqlite3_clear_bindings(m_stmt);
}

int SqliteStatement::columnCount() const {
    return m_stmt ? sqlite3_column_count(m_stmt) : 0;
}

QString SqliteStatement::columnName(int column) const {
    return m_stmt ? QString::fromUtf8(sqlite3_column_name(m_stmt, column)) : QString();
}

bool SqliteStatement::isNull(int column) const {
    return !m_stmt || sqlite3_column_type(m_stmt, column) == SQLITE_NULL;
}

QString SqliteStatement::text(int column) const {
    if (!m_stmt)
        return QString();
    // column_text is called before column_bytes, so the byte count measures the UTF-8 form.
    auto data = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, column));
    return QString::fromUtf8(data, sqlite3_column_bytes(m_stmt, column));
}

std::string_view SqliteStatement::utf8(int column) const {
    if (!m_stmt)
        return {};
    auto data = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, column));
    // A NULL column yields a null pointer and so an empty view.
    return data ? std::string_view(data, static_cast<size_t>(sqlite3_column_bytes(m_stmt, column)))
                : std::string_view();
}

qint64 SqliteStatement::int64(int column) const {
    return m_stmt ? sqlite3_column_int64(m_stmt, column) : 0;
}

double SqliteStatement::real(int column) const {
    return m_stmt ? sqlite3_column_double(m_stmt, column) : 0.0;
}

RankingRecordSet::Value SqliteStatement::value(int column) const {
    // An invalid statement reads as null. Any type other than integer, float or null, such as a
    // BLOB, is read as text.
    switch (m_stmt ? sqlite3_column_type(m_stmt, column) : SQLITE_NULL) {
    case SQLITE_INTEGER:
        return static_cast<qint64>(sqlite3_column_int64(m_stmt, column));
    case SQLITE_FLOAT:
        return sqlite3_column_double(m_stmt, column);
    case SQLITE_NULL:
        return std::monostate();
    default:
        return text(column);
    }
}

// --- SqliteDatabase --------------------------------------------------------------------------

SqliteDatabase::~SqliteDatabase() {
    close();
}

bool SqliteDatabase::open(Access access) {
    // If a connection is already open it is kept as is, whatever access is asked for.
    if (m_db)
        return true;
    if (m_path.isEmpty()) {
        setLastError(QStringLiteral("No database file is set"));
        return false;
    }
    sqlite3* db = nullptr;
    // Without SQLITE_OPEN_CREATE a missing file fails instead of being created.
    int rc =
        sqlite3_open_v2(m_path.toUtf8().constData(), &db,
                        access == Access::ReadOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE, nullptr);
    if (rc != SQLITE_OK) {
        // SQLite may return a handle even when opening fails. It supplies the message and is then
        // closed.
        setLastError(sqliteMessage(db, rc), db ? sqlite3_extended_errcode(db) : rc);
        sqlite3_close(db);
        return false;
    }
    sqlite3_busy_timeout(db, 5000);
    // Extended codes are what lastFailure compares, such as SQLITE_READONLY_ROLLBACK.
    sqlite3_extended_result_codes(db, 1);
    // A lookup day is some 25 MB; the default 2 MB page cache rereads it for every report. (The
    // pragma reads the file, so a read-only look leaves it: nothing is read until it asks.)
    if (access == Access::ReadWrite)
        sqlite3_exec(db, "PRAGMA cache_size = -32768", nullptr, nullptr, nullptr);
    m_db = db;
    return true;
}

void SqliteDatabase::setBusyTimeout(int milliseconds) {
    if (m_db)
        sqlite3_busy_timeout(m_db, milliseconds);
}

SqliteDatabase::Failure SqliteDatabase::lastFailure() const {
    if (m_error.isEmpty())
        return Failure::None;
    if (m_errorCode == SQLITE_READONLY_ROLLBACK)
        return Failure::HotJournal;
    // The exact extended code is tested first, then only the primary code in the low byte. For
    // example, SQLITE_BUSY_SNAPSHOT (517) & 0xff is 5, SQLITE_BUSY, which gives Busy.
    switch (m_errorCode & 0xff) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return Failure::Busy;
    case SQLITE_NOTADB:
    case SQLITE_CORRUPT:
        return Failure::NotADatabase;
    default:
        return Failure::Other;
    }
}

void SqliteDatabase::close() {
    if (!m_db)
        return;
    // close_v2 defers the actual close while unfinalized statements remain.
    sqlite3_close_v2(m_db);
    m_db = nullptr;
}

SqliteStatement SqliteDatabase::prepare(const QString& sql) {
    SqliteStatement statement(m_db, sql);
    // The statement is returned even when invalid; its failure is also copied to the database.
    if (!statement.isValid())
        failWith(statement);
    return statement;
}

bool SqliteDatabase::execute(const QString& sql, const QVariantList& values) {
    SqliteStatement statement = prepare(sql);
    if (!statement.isValid())
        return false;
    // Only one step runs, and a Row result counts as success.
    if (!statement.bindAll(values) || statement.step() == SqliteStatement::Step::Error) {
        failWith(statement);
        return false;
    }
    return true;
}

bool SqliteDatabase::executeScript(const QString& sql) {
    if (!m_db) {
        setLastError(QStringLiteral("The database is not open"));
        return false;
    }
    char* message = nullptr;
    // sqlite3_exec runs the statements in order and stops at the first error; the statements
    // before it stay applied.
    int rc = sqlite3_exec(m_db, sql.toUtf8().constData(), nullptr, nullptr, &message);
    if (rc != SQLITE_OK) {
        setLastError(message ? QString::fromUtf8(message) : sqliteMessage(m_db, rc),
                     sqlite3_extended_errcode(m_db));
        // The message buffer comes from SQLite and must be freed with sqlite3_free.
        sqlite3_free(message);
        return false;
    }
    return true;
}

std::optional<RankingRecordSet> SqliteDatabase::query(const QString& sql, const QVariantList& values) {
    SqliteStatement statement = prepare(sql);
    if (!statement.isValid())
        return std::nullopt;
    if (!statement.bindAll(values)) {
        failWith(statement);
        return std::nullopt;
    }
    // Column names are available after prepare, before the first step.
    const int columns = statement.columnCount();
    QStringList names;
    for (int i = 0; i < columns; ++i)
        names << statement.columnName(i);
    RankingRecordSet records(names);
    for (;;) {
        SqliteStatement::Step step = statement.step();
        if (step == SqliteStatement::Step::Done)
            break;
        // An error partway through drops the rows read so far.
        if (step == SqliteStatement::Step::Error) {
            failWith(statement);
            return std::nullopt;
        }
        RankingRecordSet::Row row;
        row.reserve(static_cast<size_t>(columns));
        for (int i = 0; i < columns; ++i)
            row.push_back(statement.value(i));
        records.addRow(std::move(row));
    }
    return records;
}

bool SqliteDatabase::tableExists(const QString& name) {
    SqliteStatement statement = prepare(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND "
                                                       "name = ? COLLATE NOCASE"));
    // An invalid statement makes bind fail, so the answer is false and lastError holds the prepare
    // failure.
    return statement.bind(1, name) && statement.step() == SqliteStatement::Step::Row;
}

bool SqliteDatabase::inTransaction() const {
    // SQLite leaves autocommit mode only while a transaction is open.
    return m_db && !sqlite3_get_autocommit(m_db);
}

bool SqliteDatabase::defineTextPredicate(const QString& name,
                                         std::function<bool(std::string_view utf8)> predicate) {
    using Predicate = std::function<bool(std::string_view)>;
    if (!m_db) {
        setLastError(QStringLiteral("The database is not open"));
        return false;
    }
    // The lambda captures nothing, so it converts to the C callback. The predicate travels as user
    // data on the heap.
    const auto call = [](sqlite3_context* context, int, sqlite3_value** values) {
        const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(values[0]));
        const auto& answer = *static_cast<const Predicate*>(sqlite3_user_data(context));
        sqlite3_result_int(
            context,
            text && answer(std::string_view(text, static_cast<size_t>(sqlite3_value_bytes(values[0])))) ? 1
                                                                                                        : 0);
    };
    const auto destroy = [](void* data) { delete static_cast<Predicate*>(data); };
    // SQLITE_DIRECTONLY keeps the function out of triggers and views. destroy frees the predicate
    // when the function is replaced or the connection closes.
    const int rc =
        sqlite3_create_function_v2(m_db, name.toUtf8().constData(), 1, SQLITE_UTF8 | SQLITE_DIRECTONLY,
                                   new Predicate(std::move(predicate)), call, nullptr, nullptr, destroy);
    if (rc != SQLITE_OK) {
        setLastError(sqliteMessage(m_db, rc), rc);
        return false;
    }
    return true;
}

void SqliteDatabase::removeFunction(const QString& name) {
    // Registering null callbacks removes the function, and SQLite then calls the earlier destroy.
    if (m_db)
        sqlite3_create_function_v2(m_db, name.toUtf8().constData(), 1, SQLITE_UTF8 | SQLITE_DIRECTONLY,
                                   nullptr, nullptr, nullptr, nullptr, nullptr);
}

qint64 SqliteDatabase::lastInsertRowId() const {
    return m_db ? sqlite3_last_insert_rowid(m_db) : 0;
}

QString SqliteDatabase::escapeLike(const QString& text) {
    // For example, "50%_a" becomes "50\%\_a".
    QString escaped;
    escaped.reserve(text.size());
    for (QChar c : text) {
        if (c == u'%' || c == u'_' || c == u'\\')
            escaped += u'\\';
        escaped += c;
    }
    return escaped;
}

// --- SqliteTransaction -----------------------------------------------------------------------

SqliteTransaction::SqliteTransaction(SqliteDatabase& db) : m_db(db) {
    // IMMEDIATE takes the write lock at the start. If it fails, m_active stays false and commit()
    // returns false.
    m_active = m_db.execute(QStringLiteral("BEGIN IMMEDIATE"));
}

SqliteTransaction::~SqliteTransaction() {
    rollback();
}

bool SqliteTransaction::commit() {
    if (!m_active)
        return false;
    if (!m_db.execute(QStringLiteral("COMMIT"))) {
        // A failed COMMIT can leave the transaction open, so it is ended here.
        rollback();
        return false;
    }
    m_active = false;
    return true;
}

void SqliteTransaction::rollback() {
    if (!m_active)
        return;
    // The flag is cleared first, so a later call or the destructor does nothing.
    m_active = false;
    // If SQLite already rolled back on its own after an error, no ROLLBACK is sent.
    if (m_db.inTransaction()) {
        // The failure that led here matters more than the rollback's.
        const QString error = m_db.lastError();
        const int code = m_db.lastErrorCode();
        m_db.execute(QStringLiteral("ROLLBACK"));
        m_db.setLastError(error, code);
    }
}
