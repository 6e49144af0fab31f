#include "core/modCompareURL.h"

#include "core/modCommon.h"
#include "platform/vb/VbError.h"

namespace modLookUp {

bool CompareURL(const QString& url1, const QString& url2) {
    try {
        const QString domain1 = modCommon::GetDomainName(url1);
        const QString domain2 = modCommon::GetDomainName(url2);
        if (domain1.isEmpty() || domain2.isEmpty())
            return false;
        return domain1.compare(domain2, Qt::CaseInsensitive) == 0 && url1.contains(url2, Qt::CaseInsensitive);
    } catch (const std::exception& e) {
        modCommon::WriteLog(QStringLiteral("modLookUp_CompareURL: ") + vb::describe(e));
        return false;
    }
}

} // namespace modLookUp
