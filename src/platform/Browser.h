#pragma once
// Opens web pages in the system browser. Only http and https addresses are opened: an address that
// comes from a meeting's settings must not start a local program or open a local file.

#include <QUrl>
#include <functional>

namespace platform {

class Browser {
public:
    using Opener = std::function<bool(const QUrl&)>;

    Browser() = delete;

    // Opens `url` when it is an absolute http or https address with a host; anything else is logged and
    // refused. True when the address was handed to the opener and it accepted it.
    static bool openUrl(const QUrl& url);
    static bool openUrl(const QString& address) { return openUrl(QUrl(address, QUrl::StrictMode)); }
    static bool isAllowed(const QUrl& url);

    // Replaces the system browser (tests capture the addresses instead); an empty function restores it.
    static void setOpener(Opener opener);
};

} // namespace platform
