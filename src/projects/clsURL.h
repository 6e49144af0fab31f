#pragma once

#include "platform/vb/Collection.h"

#include <QString>
#include <cstdint>
#include <memory>

// One site of a project: the address without scheme and whether it is a competitor's.
class clsURL {
public:
    const QString& URL() const { return m_URL; }
    void setURL(const QString& url) { m_URL = url; }

    // 0 = own site; any other value is a competitor (the editor stores 1, version-4 imports -1).
    int16_t IsCompetitor() const { return m_IsCompetitor; }
    void setIsCompetitor(int16_t value) { m_IsCompetitor = value; }
    bool isCompetitorSite() const { return m_IsCompetitor != 0; }

private:
    QString m_URL;
    int16_t m_IsCompetitor = 0;
};

using URLPtr = std::shared_ptr<clsURL>;
using URLCollection = vb::Collection<URLPtr>;
using URLCollectionPtr = std::shared_ptr<URLCollection>;
