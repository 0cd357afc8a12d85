#include "FakeWebApi.h"

#include "platform/Settings.h"

#include <QHttpServerRequest>
#include <QHttpServerResponse>

namespace testsupport {

FakeWebApi::FakeWebApi() {
    http.route(QStringLiteral("/api/parlivo/get_settings"), [this](const QHttpServerRequest& r) {
        settingsQueries << r.url().query(QUrl::FullyEncoded);
        return QHttpServerResponse("text/plain", settingsAnswer);
    });
    http.route(QStringLiteral("/api/parlivo/externalsystem/index"), QHttpServerRequest::Method::Post,
               [this](const QHttpServerRequest& r) {
                   signupQueries << r.url().query(QUrl::FullyEncoded);
                   signupBodies << r.body();
                   return QHttpServerResponse("text/plain", signupAnswer);
               });
    port = http.listen(QHostAddress::LocalHost, 0);
    platform::Settings::instance().setValue(platform::Settings::WebApiUrl, baseUrl());
}

QString FakeWebApi::baseUrl() const {
    return QStringLiteral("http://127.0.0.1:%1").arg(port);
}

} // namespace testsupport
