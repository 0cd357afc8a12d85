#include "FakeWebApi.h"

#include "platform/Settings.h"

#include <QHttpServerRequest>
#include <utility>

namespace testsupport {

FakeWebApi::FakeWebApi() {
    http.route(QStringLiteral("/api/parlivo/get_settings"),
               [this](const QHttpServerRequest& r, QHttpServerResponder&& responder) {
                   settingsQueries << r.url().query(QUrl::FullyEncoded);
                   answer(std::move(responder), settingsAnswer);
               });
    http.route(QStringLiteral("/api/parlivo/externalsystem/index"), QHttpServerRequest::Method::Post,
               [this](const QHttpServerRequest& r, QHttpServerResponder&& responder) {
                   signupQueries << r.url().query(QUrl::FullyEncoded);
                   signupBodies << r.body();
                   answer(std::move(responder), signupAnswer);
               });
    port = http.listen(QHostAddress::LocalHost, 0);
    platform::Settings::instance().setValue(platform::Settings::WebApiUrl, baseUrl());
}

void FakeWebApi::answer(QHttpServerResponder&& responder, const QByteArray& body) {
    if (holding_) {
        held_.push_back({std::make_shared<QHttpServerResponder>(std::move(responder)), body});
        return;
    }
    responder.write(body, QByteArrayLiteral("text/plain"));
}

void FakeWebApi::release() {
    holding_ = false;
    for (Held& h : std::exchange(held_, {}))
        h.responder->write(h.body, QByteArrayLiteral("text/plain"));
}

QString FakeWebApi::baseUrl() const {
    return QStringLiteral("http://127.0.0.1:%1").arg(port);
}

} // namespace testsupport
