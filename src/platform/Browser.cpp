#include "Browser.h"

#include "Logging.h"

#include <QDesktopServices>

namespace platform {

namespace {
Browser::Opener& opener() {
    static Browser::Opener fn;
    return fn;
}
} // namespace

bool Browser::isAllowed(const QUrl& url) {
    const QString scheme = url.scheme(); // QUrl keeps schemes in lower case
    return url.isValid() && !url.host().isEmpty() &&
           (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

bool Browser::openUrl(const QUrl& url) {
    if (!isAllowed(url)) {
        qCWarning(lcPlatform) << "refused to open" << url.toDisplayString() << "in the browser";
        return false;
    }
    if (opener()) return opener()(url);
    const bool ok = QDesktopServices::openUrl(url);
    if (!ok) qCWarning(lcPlatform) << "the system browser did not open" << url.toDisplayString();
    return ok;
}

void Browser::setOpener(Opener fn) {
    opener() = std::move(fn);
}

} // namespace platform
