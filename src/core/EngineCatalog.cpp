/*
 * Holds the installed engine catalog as a plain pointer it never deletes.
 */
#include "core/EngineCatalog.h"

namespace {
EngineCatalog* g_catalog = nullptr;
}

EngineCatalog* engineCatalog() {
    return g_catalog;
}
void setEngineCatalog(EngineCatalog* catalog) {
    g_catalog = catalog;
}
