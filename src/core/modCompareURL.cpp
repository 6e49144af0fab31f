#include "core/modCompareURL.h"

#include "core/modCommon.h"
#include "platform/vb/VbError.h"

namespace modLookUp {

bool CompareURL(const QString& url1, const QString& url2) {
    try {
        // The cheap test first: the domains are looked up only for a URL that names the site.
        if (!url1.contains(url2, Qt::CaseInsensitive))
            return false;
        const QString domain1 = modCommon::GetDomainName(url1);
        const QString domain2 = modCommon::GetDomainName(url2);
        if (domain1.isEmpty() || domain2.isEmpty())
            return false;
        return domain1.compare(domain2, Qt::CaseInsensitive) == 0;
    } catch (const std::exception& e) {
        modCommon::WriteLog(QStringLiteral("modLookUp_CompareURL: ") + vb::describe(e));
        return false;
    }
}

} // namespace modLookUp
