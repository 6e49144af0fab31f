#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <variant>
#include <vector>

// The rows of one query, read whole into memory, so nothing stays open on the database while the
// program yields. Moves like a forward record set; fields are read by name without regard to case.
class RankingRecordSet {
public:
    using Value = std::variant<std::monostate, qint64, double, QString>;
    using Row = std::vector<Value>;

    RankingRecordSet() = default;
    explicit RankingRecordSet(QStringList fieldNames);

    // Filling (the database layer).
    void addRow(Row row);
    void reserve(size_t rows) { m_rows.reserve(rows); }

    // Moving.
    bool eof() const { return m_current >= m_rows.size(); }
    bool bof() const { return m_rows.empty(); }
    int recordCount() const { return static_cast<int>(m_rows.size()); }
    void moveFirst() { m_current = 0; }
    void moveNext();
    // Releases the rows; the set then reads as empty.
    void close();

    const QStringList& fieldNames() const { return m_fieldNames; }
    bool hasField(const QString& name) const;

    // Reading the current row. A missing field throws VbError 3265, reading past the end 3021.
    bool isNull(const QString& field) const;
    QString fieldText(const QString& field) const; // numbers as the runtime writes them, null as ""
    int32_t fieldLong(const QString& field) const; // nearest whole number; null as 0; overflow 6
    int64_t fieldInt64(const QString& field) const;
    double fieldDouble(const QString& field) const;

private:
    const Value& value(const QString& field) const;

    QStringList m_fieldNames;
    QHash<QString, int> m_fieldIndex; // case-folded name -> column
    QHash<QString, int> m_exactIndex; // name as spelt by the query -> column, read without folding
    std::vector<Row> m_rows;
    size_t m_current = 0;
};
