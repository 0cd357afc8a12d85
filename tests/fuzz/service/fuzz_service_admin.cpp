// Admin API requests with a valid token and anything for the rest: the method (first byte), the path
// with its query (up to the first newline) and the JSON body (the rest), against a service that was
// built but listens nowhere. Every answer must be a JSON object with "ok", and a 2xx or 4xx status.

#include "AdminApi.h"
#include "Service.h"

#include <QCoreApplication>
#include <QUrl>
#include <cstdint>
#include <cstdlib>

using namespace service;

namespace {
Service* svc = nullptr;
}

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    static QCoreApplication app(*argc, *argv);
    const QByteArray json = R"({
      "media": {"rtmpPort": -1, "rtmptPort": -1}, "web": {"port": -1},
      "admin": {"port": -1, "token": "fuzz-token-0123456789"},
      "meetings": [{"directory": "/a/room", "lookups": [{"id": "1"}], "moderatorPin": "9"},
                   {"directory": "/b", "lookups": [{"id": "2"}], "moderatorPin": "9"}]
    })";
    auto config = ServiceConfig::parse(json, QStringLiteral("/tmp"), nullptr);
    if (!config) std::abort();
    svc = new Service(std::move(*config));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    static const QByteArray methods[] = {"GET", "POST", "PUT", "DELETE"};
    const QByteArray method = methods[data[0] % 4];
    const QByteArray rest(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    const qsizetype nl = rest.indexOf('\n');
    const QByteArray target = nl < 0 ? rest : rest.left(nl);
    const QByteArray body = nl < 0 ? QByteArray() : rest.mid(nl + 1);
    const QUrl url(QString::fromUtf8("http://127.0.0.1" + (target.startsWith('/') ? target : "/" + target)));
    const AdminApi::Answer a =
        svc->admin().handle(method, url.path(), QUrlQuery(url), "Bearer fuzz-token-0123456789", body);
    if (a.status < 200 || a.status >= 500) std::abort();
    if (a.raw.isNull() && !a.json.contains(QStringLiteral("ok"))) std::abort();
    return 0;
}
