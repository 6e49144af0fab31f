#pragma once

#include "core/clsNameValue.h"
#include "platform/vb/Collection.h"

#include <QString>

// What the layers below the lookup library need of the engine table. The engine table
// (lookup/clsEngine) implements it and installs itself when it is created.
class EngineCatalog {
public:
    virtual ~EngineCatalog() = default;
    // One clsNameValue per engine (Name = engine name, Value = default weight), keyed by name.
    virtual vb::Collection<NameValuePtr> GetEnginesDefaultWeight() = 0;
    // 1-based index of the engine with this name (without regard to case), 0 when unknown.
    virtual int GetEngineIndex(const QString& engineName) = 0;
    virtual bool IsEngineExist(const QString& engineName) = 0;
};

// The installed engine table, or nullptr before one is loaded.
EngineCatalog* engineCatalog();
void setEngineCatalog(EngineCatalog* catalog);
