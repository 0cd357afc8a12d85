#pragma once
// What the service's integration tests share: a configuration with three meetings over the demo media,
// a client that records every call the server makes on it, a sink that counts media, and waits.

#include "Service.h"

#include "rtmp/MediaSink.h"
#include "rtmp/client/MediaConnection.h"
#include "rtmp/client/MediaStream.h"

#include <QJsonObject>
#include <QObject>
#include <QTemporaryDir>
#include <QVariantList>
#include <memory>

namespace interop {
class ChildProcess;
}

namespace harness {

inline constexpr int kPingMs = 200;
inline constexpr int kWaitMs = 8000;
inline constexpr char kToken[] = "test-admin-token-0123456789";

// The demo media made at build time.
QString mediaFile(const QString& name);

// The test configuration (JSON), with its files in `dir`:
//   /test/room   user PIN 1111, moderator PIN 9999, H.264 presenter, Speex audio, voipAccount 4321
//   /test/open   no user PIN, Screen Video v2 presenter, presenters granted, participant list calls
//   /test/small  capacity 2, no media, participant list calls
QByteArray configJson(const QString& dir, const QString& extraMedia = {});
std::unique_ptr<service::Service> startService(const QTemporaryDir& dir, QString* error,
                                               const QString& extraMedia = {});

// The six connect arguments.
QVariantList connectArgs(const QString& name, const QString& role, const QString& userPin,
                         const QString& moderatorPin = {});

bool waitUntil(const std::function<bool()>& done, int timeoutMs = kWaitMs);

// Starts the parlivo-service executable on a configuration file; returns its ready line's object
// (empty when it never came), with the time it took in `startMs`.
QJsonObject startServiceChild(interop::ChildProcess& child, const QString& configPath,
                              qint64* startMs = nullptr);

class TestClient : public QObject {
    Q_OBJECT
public:
    struct Call {
        QString method;
        QVariantList args;
        qint64 atMs = 0;
    };

    explicit TestClient(rtmp::AmfEncoding encoding = rtmp::AmfEncoding::Amf3, QObject* parent = nullptr);

    rtmp::MediaConnection conn;
    QList<Call> calls;
    QList<QVariantMap> statuses;

    // Connects and waits for the first report; true on success.
    bool connectTo(const QString& url, const QVariantList& args);
    QString firstCode() const;
    bool hasStatus(const QString& code) const;
    int count(const QString& method) const;
    bool waitFor(const QString& method, int n = 1, int timeoutMs = kWaitMs);
    QVariantList args(const QString& method, int index = -1) const; // the last call by default
    QList<Call> callsOf(const QString& method) const;
    QString clientId() const { return args(QStringLiteral("setClientId")).value(0).toString(); }
    void forget() { calls.clear(); }

    // The methods the server calls (recorded through callReceived; these only make them reachable).
    Q_INVOKABLE void setClientId(const QVariantList&) {}
    Q_INVOKABLE void onClientConnectivityCheck(const QVariantList&) {}
    Q_INVOKABLE void onBWDone(const QVariantList&) {}
    Q_INVOKABLE void startDesktopStream(const QVariantList&) {}
    Q_INVOKABLE void incomingDimensions(const QVariantList&) {}
    Q_INVOKABLE void onServerStateUpdate(const QVariantList&) {}
    Q_INVOKABLE void unpublishme(const QVariantList&) {}
    Q_INVOKABLE void receiveChat(const QVariantList&) {}
    Q_INVOKABLE void receiveChatHistory(const QVariantList&) {}
    Q_INVOKABLE void removeChat(const QVariantList&) {}
    Q_INVOKABLE void setChatBlocked(const QVariantList&) {}
    Q_INVOKABLE void onParticipantListUpdate(const QVariantList&) {}
    Q_INVOKABLE void meetingFullRedirect(const QVariantList&) {}
    Q_INVOKABLE void endMeeting(const QVariantList&) {}
    Q_INVOKABLE void permissionUpdated(const QVariantList&) {}
    Q_INVOKABLE void connected(const QVariantList&) {}
    Q_INVOKABLE void onMakeCall(const QVariantList&) {}
    Q_INVOKABLE void onAttach(const QVariantList&) {}
    Q_INVOKABLE void onHangup(const QVariantList&) {}
    Q_INVOKABLE void callState(const QVariantList&) {}
};

// Counts what a play stream brings, and keeps its data records.
class StreamProbe : public QObject, public rtmp::MediaSink {
    Q_OBJECT
public:
    explicit StreamProbe(rtmp::MediaConnection* connection, QObject* parent = nullptr);
    rtmp::MediaStream stream;
    int audio = 0;
    int video = 0;
    int firstAudioFormat = -1;
    int firstVideoCodec = -1;
    bool firstVideoKey = false;
    QList<QVariantMap> records; // the onMetaData objects
    QStringList codes;          // status codes

    void audioMessage(quint32 timestampMs, const QByteArray& body) override;
    void videoMessage(quint32 timestampMs, const QByteArray& body) override;
    QList<QVariantMap> recordsOf(const QString& type) const;
};

} // namespace harness
