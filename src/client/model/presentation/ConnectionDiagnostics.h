#pragma once
// The figures of the meeting's connection, for the "Connection" panel and the headless attendee's
// closing line: the protocol, host and port in use, the object encoding, the time since joining, every
// loss with the time its rejoin took, the round trip, and what the shared-screen and audio streams
// carry. It follows the bus like the screens do and refreshes its figures once a second.
//
// Traffic: the round trip is timed with the protocol's own ping (a 6-byte control message) at most
// once every PING_INTERVAL_MS, and never while one is unanswered; nothing else is sent. The server's
// own pings ("onClientConnectivityCheck") are counted as they come.

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>

namespace platform {
class Timer;
}
namespace rtmp {
class MediaConnection;
}
class Meeting;
class MainViewPresentationModel;

class ConnectionDiagnostics : public QObject {
    Q_OBJECT
    // every figure as one map (the panel binds to it), refreshed once a second
    Q_PROPERTY(QVariantMap figures READ figures NOTIFY figuresChanged)
public:
    static constexpr int REFRESH_MS = 1000;
    static constexpr int PING_INTERVAL_MS = 10000;
    // the losses kept with their durations; older ones are counted only
    static constexpr int MAX_LOSSES_KEPT = 50;

    struct Loss {
        qint64 atMs = 0;        // since joining
        qint64 durationMs = -1; // until the rejoin; -1 while it lasts
    };

    explicit ConnectionDiagnostics(QObject* parent = nullptr);
    ~ConnectionDiagnostics() override;

    QVariantMap figures() const { return figures_; }
    QJsonObject toJson() const { return QJsonObject::fromVariantMap(figures_); }

    bool joined() const { return joinedAtMs_ >= 0; }
    int lossCount() const { return losses_; }
    int rejoinCount() const { return rejoins_; }
    QList<Loss> losses() const { return lossList_; }
    int lastRoundTripMs() const { return lastRoundTripMs_; }
    int pingsSent() const { return pingsSent_; }
    int serverPings() const { return serverPings_; }

    // The shared screen's pictures come from this decoder instead of the main view model's (a client
    // that decodes the stream itself); none goes back to the model's.
    void setVideoDecoder(QObject* decoder) { videoOverride_ = decoder; }

    // Recomputes the figures now (the timer does it every REFRESH_MS).
    void refresh();

signals:
    void figuresChanged();

private:
    void established();
    void lost();
    void found();
    void tick();
    void maybePing(rtmp::MediaConnection* connection);
    void followConnection(rtmp::MediaConnection* connection);
    QVariantMap sharedScreen(MainViewPresentationModel* pm, qint64 now);
    QVariantMap audio(MainViewPresentationModel* pm) const;

    platform::Timer* timer_;
    QPointer<rtmp::MediaConnection> followed_;
    qint64 joinedAtMs_ = -1;
    qint64 lostAtMs_ = -1;
    int losses_ = 0;
    int rejoins_ = 0;
    QList<Loss> lossList_;
    qint64 lastPingAtMs_ = -1;
    int pingsSent_ = 0;
    int lastRoundTripMs_ = -1;
    int minRoundTripMs_ = -1;
    int maxRoundTripMs_ = -1;
    int serverPings_ = 0;
    qint64 lastServerPingAtMs_ = -1;
    // the shared screen's rate: the decoder's counts at the previous refresh
    QPointer<QObject> videoSeen_;
    QPointer<QObject> videoOverride_;
    quint64 lastFrames_ = 0;
    quint64 lastBytes_ = 0;
    qint64 lastRateAtMs_ = -1;
    double fps_ = 0;
    double bitsPerSecond_ = 0;
    QVariantMap figures_;
};
