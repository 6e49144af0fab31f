/*
 * Holds a query's rows in memory behind a forward cursor. The constructor builds two name indexes,
 * addRow fits each row to the column count, and moveFirst and moveNext move m_current. Every typed
 * reader goes through value(), which finds the column and checks the cursor. A bad name or a read
 * past the end therefore throws its VB-style error before any conversion runs, and a null converts
 * to empty text or zero.
 */
#include "platform/database/RankingRecordSet.h"

#include "platform/vb/VbError.h"
#include "platform/vb/VbNumber.h"

#include <limits>

namespace {
// The numbers and texts a record set reports, as callers of the old data layer know them.
constexpr int ErrNoCurrentRecord = 3021;
constexpr int ErrFieldNotFound = 3265;

template <class... Ts> struct Overloaded : Ts... { using Ts::operator()...; };
// Clang before 17 does not deduce aggregate templates from their bases without a guide.
template <class... Ts> Overloaded(Ts...) -> Overloaded<Ts...>;
} // namespace

RankingRecordSet::RankingRecordSet(QStringList fieldNames) : m_fieldNames(std::move(fieldNames)) {
    for (int i = 0; i < m_fieldNames.size(); ++i) {
        // Folding is done once here, so each lookup by name folds only the key it is given.
        QString folded = m_fieldNames[i].toCaseFolded();
        if (!m_fieldIndex.contains(folded)) // the first of two equal names wins, as a lookup by name does
            m_fieldIndex.insert(folded, i);
    }
    // Exact spellings map to the column the folded index chose. For fields ["Id","ID"], the folded
    // "id" gives 0, and both "Id" and "ID" also give 0.
    for (int i = 0; i < m_fieldNames.size(); ++i)
        if (!m_exactIndex.contains(m_fieldNames[i]))
            m_exactIndex.insert(m_fieldNames[i], m_fieldIndex.value(m_fieldNames[i].toCaseFolded()));
}

void RankingRecordSet::addRow(Row row) {
    // Pads a short row with nulls (monostate) or drops extra values, so the column index used in
    // value() is always in range.
    row.resize(static_cast<size_t>(m_fieldNames.size()));
    m_rows.push_back(std::move(row));
}

void RankingRecordSet::moveNext() {
    // Stepping from the end is an error rather than a no-op, so loops must test eof() before
    // moveNext().
    if (eof())
        throw vb::VbError(ErrNoCurrentRecord,
                          QStringLiteral("Either BOF or EOF is True, or the current record "
                                         "has been deleted. Requested operation requires a "
                                         "current record."));
    ++m_current;
}

void RankingRecordSet::close() {
    m_rows.clear();
    // Frees the storage as well. With no rows and m_current at 0, both eof() and bof() are then
    // true.
    m_rows.shrink_to_fit();
    m_current = 0;
}

bool RankingRecordSet::hasField(const QString& name) const {
    return m_fieldIndex.contains(name.toCaseFolded());
}

const RankingRecordSet::Value& RankingRecordSet::value(const QString& field) const {
    int column = m_exactIndex.value(field, -1); // the usual spelling needs no folding
    if (column < 0)
        column = m_fieldIndex.value(field.toCaseFolded(), -1);
    // The name is checked before the cursor, so a missing field on an empty set reports 3265
    // rather than 3021.
    if (column < 0)
        throw vb::VbError(ErrFieldNotFound,
                          QStringLiteral("Item cannot be found in the collection corresponding "
                                         "to the requested name or ordinal."));
    if (eof())
        throw vb::VbError(ErrNoCurrentRecord,
                          QStringLiteral("Either BOF or EOF is True, or the current record "
                                         "has been deleted. Requested operation requires a "
                                         "current record."));
    return m_rows[m_current][static_cast<size_t>(column)];
}

bool RankingRecordSet::isNull(const QString& field) const {
    return std::holds_alternative<std::monostate>(value(field));
}

QString RankingRecordSet::fieldText(const QString& field) const {
    // Null reads as an empty string; doubles are formatted by vb::NumberText.
    return std::visit(Overloaded{[](std::monostate) { return QString(); },
                                 [](qint64 number) { return QString::number(number); },
                                 [](double number) { return vb::NumberText(number); },
                                 [](const QString& text) { return text; }},
                      value(field));
}

double RankingRecordSet::fieldDouble(const QString& field) const {
    return std::visit(Overloaded{[](std::monostate) { return 0.0; },
                                 [](qint64 number) { return static_cast<double>(number); },
                                 [](double number) { return number; },
                                 [](const QString& text) { return vb::CDbl(text); }},
                      value(field));
}

int64_t RankingRecordSet::fieldInt64(const QString& field) const {
    // Text is first read as a double with CDbl and then converted like a double, through CLngLng.
    return std::visit(Overloaded{[](std::monostate) -> int64_t { return 0; },
                                 [](qint64 number) -> int64_t { return number; },
                                 [](double number) -> int64_t { return vb::CLngLng(number); },
                                 [](const QString& text) -> int64_t { return vb::CLngLng(vb::CDbl(text)); }},
                      value(field));
}

int32_t RankingRecordSet::fieldLong(const QString& field) const {
    int64_t number = fieldInt64(field);
    // The 64-bit result is range-checked, so 3000000000 exceeds INT32_MAX and throws ErrOverflow
    // instead of being truncated.
    if (number < std::numeric_limits<int32_t>::min() || number > std::numeric_limits<int32_t>::max())
        throw vb::VbError(vb::ErrOverflow);
    return static_cast<int32_t>(number);
}
