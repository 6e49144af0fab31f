#pragma once

#include "platform/vb/Collection.h"

#include <QString>
#include <memory>

// An ID and name pair: project-list entries (project ID, project name) and ranking dates
// (short date text, day-table name).
class clsIDName {
public:
    clsIDName() = default;
    clsIDName(const QString& id, const QString& name) : m_ID(id), m_Name(name) {}

    const QString& ID() const { return m_ID; }
    void setID(const QString& id) { m_ID = id; }
    const QString& Name() const { return m_Name; }
    void setName(const QString& name) { m_Name = name; }

private:
    QString m_ID;
    QString m_Name;
};

using IDNamePtr = std::shared_ptr<clsIDName>;
using IDNameCollection = vb::Collection<IDNamePtr>;
using IDNameCollectionPtr = std::shared_ptr<IDNameCollection>;
