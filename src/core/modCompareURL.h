#pragma once

#include <QString>

namespace modLookUp {

// True when `url2` (a project site) is a site that `url1` (a result URL) belongs to: both have the
// same non-empty domain and url2 occurs in url1, without regard to case.
bool CompareURL(const QString& url1, const QString& url2);

} // namespace modLookUp
