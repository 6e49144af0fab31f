#pragma once

#include <QString>
#include <exception>
#include <memory>

class HttpControl;

// What a transport needs of a lookup item to send it. Build one from the item, or hand the item
// itself to a transport's item overload: any type with URL(), SubmitMethod(), PostData() and
// UsesWebSearchService() fits.
struct TransportRequest {
    QString URL;
    QString SubmitMethod; // "POST" in any letter case posts; anything else gets
    QString PostData;
    // The item is answered by the web-search service (its project uses the service, the engine
    // name contains "Google" and the project has a service key): sent at once as a SOAP POST.
    bool UsesWebSearchService = false;

    template <typename Item> static TransportRequest of(const Item& item) {
        return {item.URL(), item.SubmitMethod(), item.PostData(), item.UsesWebSearchService()};
    }
};

// Connection values shared by the lookup and one-connection transports, read straight from the
// settings key of the registry.
struct TransportConnectionSettings {
    int AccessType = 1; // 2: through the proxy
    QString Proxy;
    QString Port;
    long TimeOut = 0;   // seconds
    long TimeDelay = 0; // seconds
    QString UserName;
    QString Password; // never logged

    enum class TimeOutWidth { Long, Integer };
    // Reads "AccessType", "Proxy", "Port", "TimeOut", ["TimeDelay",] "Auth_Username" and
    // "Auth_Password" in that order with the transports' defaults ("TimeDelay" with the settings
    // model's). A value that does not convert throws; the values read before it keep their new
    // contents.
    void Read(bool withTimeDelay, TimeOutWidth timeOutWidth);
};

namespace transport {

// Seconds to a timer interval: above 62000 ms gives 60000 ms; an overflow throws (Overflow).
int TimeOutMilliseconds(long seconds);
// Seconds to a pacing interval: at most 60000 ms; an overflow throws (Overflow).
int DelayMilliseconds(long seconds);

// Points the control at the proxy when the access type is 2 and a proxy host is set; credentials
// only when both the user name and the password are given. Otherwise a direct connection.
void ApplyProxy(HttpControl& control, int accessType, const QString& proxy, const QString& port,
                const QString& userName, const QString& password);

// "number - description" of a trapped error, as the transports' log lines write it.
QString NumberAndDescription(const std::exception& e);
int ErrorNumber(const std::exception& e);

// The mouse pointer back to the default after a request ended.
void ResetMousePointer();

bool IsPost(const QString& method);

} // namespace transport
