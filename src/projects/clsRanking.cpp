/*
 * Builds the key a ranking row is stored and found under.
 */
#include "projects/clsRanking.h"

#include "core/modCommon.h"

QString clsRanking::MakeKey(const QString& engine, const QString& keyword, const QString& url) {
    return engine + keyword + modCommon::RemoveHHTPFromURL(url);
}
