#pragma once

#include "platform/vb/Collection.h"

#include <QString>
#include <cstdint>
#include <memory>

// One news item or one-off message of the vendor's message service, as the news store keeps it.
class clsNews {
public:
    enum : int32_t { StatusNew = 0, StatusDeleted = 1, StatusRead = 2 };

    const QString& ID() const { return m_ID; }
    void setID(const QString& value) { m_ID = value; }
    // The service's date text, shown as it came.
    const QString& NewsDate() const { return m_NewsDate; }
    void setNewsDate(const QString& value) { m_NewsDate = value; }
    const QString& Subject() const { return m_Subject; }
    void setSubject(const QString& value) { m_Subject = value; }
    // HTML; only set while the item arrives (the store keeps it in the item's content file).
    const QString& Content() const { return m_Content; }
    void setContent(const QString& value) { m_Content = value; }
    int32_t Status() const { return m_Status; }
    void setStatus(int32_t value) { m_Status = value; }

private:
    QString m_ID;
    QString m_NewsDate;
    QString m_Subject;
    QString m_Content;
    int32_t m_Status = StatusNew;
};

using NewsPtr = std::shared_ptr<clsNews>;
using NewsCollection = vb::Collection<NewsPtr>;
