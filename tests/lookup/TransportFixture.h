#pragma once

#include "core/RegistryAPI.h"
#include "core/modGlobals.h"
#include "platform/storage/RegistryStore.h"
#include "support/TempTree.h"
#include "support/TestHttpServer.h"

#include <QString>
#include <gtest/gtest.h>

// A private tree, the settings key in its registry, and a test HTTP server.
class TransportTest : public TempTreeTest {
protected:
    using Response = TestHttpServer::Response;

    void SetUp() override {
        modGlobals::BuildStartupPaths();
        RegistryAPI::CreateRegistryKey(RegistryRoot::CurrentUser, g_sRegPreference);
        ASSERT_TRUE(server.listen());
    }

    static void setPreference(const QString& name, const QString& value) {
        RegistryAPI::SetRegistryValue(RegistryRoot::CurrentUser, g_sRegPreference, name, 1, value);
    }

    QString url(const char* pathAndQuery) const { return server.url(QString::fromLatin1(pathAndQuery)); }

    TestHttpServer server;
};

// One completion as an owner saw it.
struct CompletedEvent {
    int index;
    int code;
    QString data;
    int status; // the transport's HTTP status for the slot, read inside the handler
};
