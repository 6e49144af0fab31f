/*
 * Supplies the NewsTest fixture. Each test gets a private tree, registry settings with a serial
 * and a user name, a clock moved through the now field, and a local HTTP server in place of the
 * vendor's message service. SetUp fills the globals that clsNewsProcess reads, such as the serial
 * sent in the list query and the server URL. serve routes the list, item and delete requests.
 * exchange runs one Connect through to its Completed signal, and queries, newsFile and storeText
 * let tests inspect what was asked for and written.
 */
#pragma once

#include "core/QStringPrinter.h" // tests/core
#include "core/RegistryAPI.h"
#include "core/clsPreference.h"
#include "core/clsRegister.h"
#include "core/modGlobals.h"
#include "news/clsNewsProcess.h"
#include "platform/storage/Paths.h"
#include "platform/storage/RegistryStore.h"
#include "platform/vb/VbDate.h"
#include "projects/WindowHooks.h"
#include "support/TempTree.h"
#include "support/TestHttpServer.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

// An item reply of the message service.
inline QByteArray newsItem(const char* id, const char* date, const char* subject, const char* content) {
    // The date comment has no inner spaces while the others do. For N1 the reply begins
    // "100\r\n<!-- N1 -->\r\n<!--3/9/2026-->".
    return QByteArray("100\r\n<!-- ") + id + " -->\r\n<!--" + date + "-->\r\n<!-- " + subject + " -->" +
           content;
}

// A private tree with settings, an installation identity, a fixed clock (10 March 2026, 09:30)
// and a test server playing the vendor's message service and form-mail script.
class NewsTest : public TempTreeTest {
protected:
    using Response = TestHttpServer::Response;

    void SetUp() override {
        // The clock reads now through this, so a test that assigns now moves the time for every
        // later call.
        vb::setClock([this] { return now; });
        modGlobals::BuildStartupPaths();
        g_sWorkingFolder = tree.workingFolder();
        paths::setWorkingFolder(g_sWorkingFolder);
        RegistryAPI::CreateRegistryKey(RegistryRoot::CurrentUser, g_sRegPreference);
        RegistryAPI::CreateRegistryKey(RegistryRoot::LocalMachine, g_sRegSetting);
        // This serial is sent percent-encoded as SN=C-42%207 in the list query.
        RegistryAPI::SetRegistryValue(RegistryRoot::LocalMachine, g_sRegSetting, QStringLiteral("SN"), 1,
                                      QStringLiteral("C-42 7"));
        RegistryAPI::SetRegistryValue(RegistryRoot::LocalMachine, g_sRegSetting, QStringLiteral("UserName"),
                                      1, QStringLiteral("Ann Lee"));
        RegistryAPI::SetRegistryValue(RegistryRoot::CurrentUser, g_sRegPreference, QStringLiteral("TimeOut"),
                                      1, QStringLiteral("10"));
        // Built after the registry values exist, so GetSettings and the preferences read them.
        g_oRegister = std::make_unique<clsRegister>();
        g_oRegister->GetSettings();
        g_oPreference = std::make_unique<clsPreference>();
        ASSERT_TRUE(server.listen());
        // A test that sets another URL here changes where, or whether, the next exchange connects.
        g_oPreference->setVendorServerURL(server.baseUrl() + QStringLiteral("/"));
    }

    void TearDown() override {
        TestHttpServer::spin(20); // objects released later go now
        windowHooks() = WindowHooks{};
        modGlobals::ReleaseGlobals();
        g_sWorkingFolder.clear();
        vb::setClock({});
    }

    QString newsFile(const QString& name) const {
        return tree.workingFolder() + QStringLiteral("/News/") + name;
    }
    QString storeText() const {
        return QString::fromUtf8(tree.readFile(newsFile(QStringLiteral("News.dat"))));
    }

    // The service: an ID list and items by ID (the item's own reply text), delete answers "100".
    void serve(const QByteArray& idList, const QMap<QString, QByteArray>& items) {
        // The list and the items are copied into the route, so it stays valid after serve returns.
        // An item's ID is the query text after "&ID=".
        server.route("/admin/msgapi.asp", [idList, items](const TestHttpServer::Request& r) {
            const QString query = QString::fromUtf8(r.query);
            if (query.startsWith(QStringLiteral("Action=getIDs")))
                return Response::ok(idList);
            if (query.startsWith(QStringLiteral("Action=deleteMessage")))
                return Response::ok("100 deleted");
            const QString id = query.section(QStringLiteral("&ID="), 1);
            // An ID missing from items gets a 404, which the process counts as a failed item.
            return items.contains(id) ? Response::ok(items.value(id)) : Response::withStatus(404);
        });
    }
    QStringList queries() const {
        QStringList result;
        for (const auto& request : server.requests())
            result.append(QString::fromUtf8(request.query));
        return result;
    }

    // Runs one exchange to its end (bounded).
    struct Outcome {
        int events = 0;
        bool newItems = false;
        bool failed = false;
    };
    Outcome exchange(clsNewsProcess& news) {
        Outcome outcome;
        // outcome is captured by reference; the disconnect below removes this connection before
        // outcome goes out of scope.
        QObject::connect(&news, &clsNewsProcess::Completed, [&outcome](bool newItems, bool failed) {
            ++outcome.events;
            outcome.newItems = newItems;
            outcome.failed = failed;
        });
        news.Connect();
        // The wait's result is ignored. A timeout shows up as events staying 0, which the tests
        // check.
        TestHttpServer::waitUntil([&] { return outcome.events > 0; }, 8000);
        TestHttpServer::spin(30); // nothing further may follow
        // Without this, a Completed signal emitted after the return would write to the dead local
        // outcome.
        news.disconnect();
        return outcome;
    }

    // The start time is 10 March 2026 09:30 UTC, which News.dat records as "3/10/2026 9:30:00 AM".
    QDateTime now{QDate(2026, 3, 10), QTime(9, 30), Qt::UTC};
    TestHttpServer server;
};
