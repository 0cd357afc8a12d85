#include "service_harness.h"

#include "interop_process.h"
#include "platform/Clock.h"
#include "rtmp/StatusCodes.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QTest>

namespace harness {

QString mediaFile(const QString& name) {
    return QStringLiteral(PARLIVO_DEMO_MEDIA_DIR) + QLatin1Char('/') + name;
}

QByteArray configJson(const QString& dir, const QString& extraMedia) {
    Q_UNUSED(dir);
    const QString json = QStringLiteral(R"({
      "media": {"rtmpPort": 0, "rtmptPort": 0, "pingIntervalMs": %1, "chatHistorySize": 5 %4},
      "web": {"port": 0, "accountsFile": "accounts.json"},
      "admin": {"port": 0, "token": "%2"},
      "meetings": [
        {"directory": "/test/room", "lookups": [{"id": "100"}, {"id": "100-host", "role": "host"}],
         "userPin": "1111", "moderatorPin": "9999", "capacity": 10,
         "presenter": {"flv": "%3/screen-h264.flv", "pointerIntervalMs": 100},
         "audio": {"flv": "%3/conference-speex.flv"},
         "settings": {"desktopStream": "screen", "audioStream": "voice", "voipAccount": "4321",
                      "meetingHostLogoURL": "https://example.org/logo.png"}},
        {"directory": "/test/open", "lookups": [{"id": "200"}], "moderatorPin": "8888",
         "grantPresenter": true, "participantListCalls": true,
         "presenter": {"flv": "%3/screen-flashsv2.flv", "width": 1024, "height": 640},
         "audio": {"flv": "%3/conference-speex.flv"}},
        {"directory": "/test/small", "lookups": [{"id": "300"}], "moderatorPin": "7777", "capacity": 2,
         "participantListCalls": true}
      ]
    })")
                             .arg(kPingMs)
                             .arg(QLatin1String(kToken))
                             .arg(QStringLiteral(PARLIVO_DEMO_MEDIA_DIR))
                             .arg(extraMedia.isEmpty() ? QString() : QStringLiteral(", ") + extraMedia);
    return json.toUtf8();
}

std::unique_ptr<service::Service> startService(const QTemporaryDir& dir, QString* error,
                                               const QString& extraMedia) {
    QStringList errors;
    auto config = service::ServiceConfig::parse(configJson(dir.path(), extraMedia), dir.path(), &errors);
    if (!config) {
        *error = errors.join(QLatin1Char('\n'));
        return nullptr;
    }
    auto svc = std::make_unique<service::Service>(std::move(*config));
    if (!svc->start(error)) return nullptr;
    return svc;
}

QVariantList connectArgs(const QString& name, const QString& role, const QString& userPin,
                         const QString& moderatorPin) {
    return {QStringLiteral("rtmp://test"), name, QStringLiteral("h1"), moderatorPin, role, userPin};
}

bool waitUntil(const std::function<bool()>& done, int timeoutMs) {
    return QTest::qWaitFor(done, timeoutMs);
}

QJsonObject startServiceChild(interop::ChildProcess& child, const QString& configPath, qint64* startMs) {
    QElapsedTimer t;
    t.start();
    if (!child.start(QStringLiteral(PARLIVO_SERVICE_EXE), {QStringLiteral("--config"), configPath}))
        return {};
    QJsonObject ready;
    waitUntil([&] {
        for (const QByteArray& line : child.output().split('\n')) {
            if (!line.startsWith('{')) continue;
            const QJsonObject o = QJsonDocument::fromJson(line).object();
            if (o.value("event") == "ready") {
                ready = o;
                return true;
            }
        }
        return !child.isRunning();
    });
    if (startMs) *startMs = t.elapsed();
    return ready;
}

TestClient::TestClient(rtmp::AmfEncoding encoding, QObject* parent) : QObject(parent) {
    conn.setObjectEncoding(encoding);
    conn.setClient(this);
    connect(&conn, &rtmp::MediaConnection::callReceived, this,
            [this](const QString& method, const QVariantList& a) {
                calls.append({method, a, platform::Clock::instance().monotonicMs()});
            });
    connect(&conn, &rtmp::MediaConnection::status, this,
            [this](const QVariantMap& info) { statuses.append(info); });
}

bool TestClient::connectTo(const QString& url, const QVariantList& a) {
    statuses.clear();
    if (!conn.connect(url, a)) return false;
    if (!waitUntil([this] { return !statuses.isEmpty(); })) return false;
    return firstCode() == QLatin1String(rtmp::status::kConnectSuccess);
}

QString TestClient::firstCode() const {
    return statuses.isEmpty() ? QString() : statuses.first().value(QStringLiteral("code")).toString();
}

bool TestClient::hasStatus(const QString& code) const {
    for (const QVariantMap& s : statuses)
        if (s.value(QStringLiteral("code")).toString() == code) return true;
    return false;
}

int TestClient::count(const QString& method) const {
    return int(std::count_if(calls.begin(), calls.end(), [&](const Call& c) { return c.method == method; }));
}

bool TestClient::waitFor(const QString& method, int n, int timeoutMs) {
    return waitUntil([&] { return count(method) >= n; }, timeoutMs);
}

QVariantList TestClient::args(const QString& method, int index) const {
    const QList<Call> list = callsOf(method);
    if (list.isEmpty()) return {};
    if (index < 0) return list.last().args;
    return index < list.size() ? list[index].args : QVariantList();
}

QList<TestClient::Call> TestClient::callsOf(const QString& method) const {
    QList<Call> out;
    for (const Call& c : calls)
        if (c.method == method) out << c;
    return out;
}

StreamProbe::StreamProbe(rtmp::MediaConnection* connection, QObject* parent)
    : QObject(parent), stream(connection) {
    stream.setSink(this);
    stream.setBufferTime(0);
    connect(&stream, &rtmp::MediaStream::dataReceived, this,
            [this](const QString& handler, const QVariantList& a) {
                if (handler == QLatin1String("onMetaData") && !a.isEmpty()) records << a.first().toMap();
            });
    connect(&stream, &rtmp::MediaStream::status, this,
            [this](const QVariantMap& info) { codes << info.value(QStringLiteral("code")).toString(); });
}

void StreamProbe::audioMessage(quint32, const QByteArray& body) {
    if (audio++ == 0 && !body.isEmpty()) firstAudioFormat = (quint8(body[0]) >> 4) & 0x0F;
}

void StreamProbe::videoMessage(quint32, const QByteArray& body) {
    if (video++ == 0 && !body.isEmpty()) {
        firstVideoCodec = quint8(body[0]) & 0x0F;
        firstVideoKey = (quint8(body[0]) >> 4) == 1;
    }
}

QList<QVariantMap> StreamProbe::recordsOf(const QString& type) const {
    QList<QVariantMap> out;
    for (const QVariantMap& r : records)
        if (r.value(QStringLiteral("type")).toString() == type) out << r;
    return out;
}

} // namespace harness
