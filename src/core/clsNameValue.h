#pragma once

#include <QString>
#include <memory>

// A name and value pair: the items of the weight tables and of per-URL score lists.
class clsNameValue {
public:
    clsNameValue() = default;
    clsNameValue(const QString& name, const QString& value) : m_Name(name), m_Value(value) {}

    const QString& Name() const { return m_Name; }
    void setName(const QString& name) { m_Name = name; }
    const QString& Value() const { return m_Value; }
    void setValue(const QString& value) { m_Value = value; }

private:
    QString m_Name;
    QString m_Value;
};

using NameValuePtr = std::shared_ptr<clsNameValue>;
