#include "model/presentation/ConnectionDiagnostics.h"

#include "control/EventBus.h"
#include "control/event/ConnectionEvent.h"
#include "media/AudioPlayer.h"
#include "media/FlvTag.h"
#include "media/VideoDecoder.h"
#include "model/StreamViewerModelLocator.h"
#include "model/domain/Meeting.h"
#include "model/presentation/MainViewPresentationModel.h"
#include "platform/Clock.h"
#include "platform/Timer.h"
#include "rtmp/client/MediaConnection.h"
#include "rtmp/client/MediaStream.h"

#include <QUrl>
#include <QVariantList>

namespace {
qint64 now() {
    return platform::Clock::instance().monotonicMs();
}

// the objects of the current meeting, without making a locator where there is none
Meeting* currentMeeting() {
    StreamViewerModelLocator* locator = StreamViewerModelLocator::existingInstance();
    return locator ? locator->currentMeeting() : nullptr;
}
MainViewPresentationModel* currentMainModel() {
    StreamViewerModelLocator* locator = StreamViewerModelLocator::existingInstance();
    return locator ? qobject_cast<MainViewPresentationModel*>(locator->mainViewPresentationModel()) : nullptr;
}
} // namespace

ConnectionDiagnostics::ConnectionDiagnostics(QObject* parent)
    : QObject(parent), timer_(new platform::Timer(this)) {
    EventBus& bus = EventBus::getInstance();
    bus.subscribe(ConnectionEvent::NET_CONNECTION_LOST, this, [this](AbstractCorvaniEvent&) { lost(); });
    bus.subscribe(ConnectionEvent::NET_CONNECTION_FOUND, this, [this](AbstractCorvaniEvent&) { found(); });
    bus.subscribe(ConnectionEvent::CLIENT_CONNECTIVITY_NOTIFY, this, [this](AbstractCorvaniEvent&) {
        ++serverPings_;
        lastServerPingAtMs_ = now();
    });
    timer_->setInterval(REFRESH_MS);
    connect(timer_, &platform::Timer::timeout, this, &ConnectionDiagnostics::tick);
    timer_->start();
    refresh();
}

ConnectionDiagnostics::~ConnectionDiagnostics() {
    EventBus::getInstance().unsubscribeAll(this);
}

void ConnectionDiagnostics::established() {
    if (joinedAtMs_ < 0) joinedAtMs_ = now();
}

void ConnectionDiagnostics::lost() {
    // the meeting may report a loss again while it walks its lists: one loss until the rejoin
    if (lostAtMs_ >= 0) return;
    lostAtMs_ = now();
    ++losses_;
    if (lossList_.size() >= MAX_LOSSES_KEPT) lossList_.removeFirst();
    lossList_.append(Loss{joinedAtMs_ >= 0 ? lostAtMs_ - joinedAtMs_ : 0, -1});
}

void ConnectionDiagnostics::found() {
    if (lostAtMs_ < 0) return;
    ++rejoins_;
    if (!lossList_.isEmpty() && lossList_.last().durationMs < 0)
        lossList_.last().durationMs = now() - lostAtMs_;
    lostAtMs_ = -1;
}

void ConnectionDiagnostics::followConnection(rtmp::MediaConnection* connection) {
    if (connection == followed_) return;
    if (followed_) disconnect(followed_, nullptr, this, nullptr);
    followed_ = connection;
    lastPingAtMs_ = -1;
    if (!connection) return;
    connect(connection, &rtmp::MediaConnection::pingAnswered, this, [this](int ms) {
        lastRoundTripMs_ = ms;
        minRoundTripMs_ = minRoundTripMs_ < 0 ? ms : std::min(minRoundTripMs_, ms);
        maxRoundTripMs_ = std::max(maxRoundTripMs_, ms);
    });
}

void ConnectionDiagnostics::maybePing(rtmp::MediaConnection* connection) {
    if (!connection || !connection->connected()) return;
    const qint64 t = now();
    if (lastPingAtMs_ >= 0 && t - lastPingAtMs_ < PING_INTERVAL_MS) return;
    if (connection->sendPing()) {
        lastPingAtMs_ = t;
        ++pingsSent_;
    }
}

void ConnectionDiagnostics::tick() {
    Meeting* meeting = currentMeeting();
    rtmp::MediaConnection* connection = meeting ? meeting->netConnection() : nullptr;
    followConnection(connection);
    maybePing(connection);
    refresh();
}

QVariantMap ConnectionDiagnostics::sharedScreen(MainViewPresentationModel* pm, qint64 t) {
    QVariantMap out;
    auto* decoder = videoOverride_ ? qobject_cast<media::VideoDecoder*>(videoOverride_.data())
                    : pm           ? qobject_cast<media::VideoDecoder*>(pm->desktopVideoSource())
                                   : nullptr;
    if (!decoder) {
        videoSeen_ = nullptr;
        out.insert(QStringLiteral("playing"), false);
        return out;
    }
    const media::VideoDecoder::Stats stats = decoder->stats();
    if (decoder != videoSeen_) {
        // a new stream: its rate starts from its own counts
        videoSeen_ = decoder;
        lastFrames_ = stats.decoded;
        lastBytes_ = stats.bytes;
        lastRateAtMs_ = t;
        fps_ = bitsPerSecond_ = 0;
    } else if (t - lastRateAtMs_ >= REFRESH_MS) {
        const double seconds = double(t - lastRateAtMs_) / 1000.0;
        fps_ = double(stats.decoded - lastFrames_) / seconds;
        bitsPerSecond_ = double(stats.bytes - lastBytes_) * 8.0 / seconds;
        lastFrames_ = stats.decoded;
        lastBytes_ = stats.bytes;
        lastRateAtMs_ = t;
    }
    out.insert(QStringLiteral("playing"),
               videoOverride_ ? stats.decoded > 0 : pm && pm->isDesktopNetStreamVideoPlaying());
    out.insert(QStringLiteral("codec"),
               stats.codecId >= 0 ? media::videoCodecName(stats.codecId) : QString());
    const QSize size = decoder->frameSize();
    out.insert(QStringLiteral("width"), size.width());
    out.insert(QStringLiteral("height"), size.height());
    out.insert(QStringLiteral("fps"), qRound(fps_ * 10) / 10.0);
    out.insert(QStringLiteral("kbps"), qRound(bitsPerSecond_ / 100.0) / 10.0);
    out.insert(QStringLiteral("framesDecoded"), qint64(stats.decoded));
    out.insert(QStringLiteral("decodeErrors"), qint64(stats.errors));
    return out;
}

QVariantMap ConnectionDiagnostics::audio(MainViewPresentationModel* pm) const {
    QVariantMap out;
    rtmp::MediaStream* stream = pm ? pm->audioNetStream() : nullptr;
    media::AudioPlayer* player = pm ? pm->audioPlayer() : nullptr;
    out.insert(QStringLiteral("playing"), stream != nullptr);
    if (!stream) return out;
    out.insert(QStringLiteral("bufferTimeMs"), qRound(stream->bufferTime() * 1000));
    if (!player) return out;
    const media::AudioPlayer::Stats stats = player->stats();
    out.insert(QStringLiteral("codec"), stats.soundFormat >= 0
                                            ? media::soundFormatName(media::SoundFormat(stats.soundFormat))
                                            : QString());
    out.insert(QStringLiteral("bufferedMs"), stats.bufferedMs);
    out.insert(QStringLiteral("underruns"), qint64(stats.underruns));
    out.insert(QStringLiteral("sampleRate"), stats.sampleRate);
    return out;
}

void ConnectionDiagnostics::refresh() {
    const qint64 t = now();
    Meeting* meeting = currentMeeting();
    rtmp::MediaConnection* connection = meeting ? meeting->netConnection() : nullptr;
    // Joined: seen connected at a refresh (within a second of it). Watched here rather than through the
    // bus's establishment event, whose listeners belong to the login screen.
    if (connection && connection->connected()) established();
    QVariantMap f;
    f.insert(QStringLiteral("connected"), connection && connection->connected());
    f.insert(QStringLiteral("protocol"), meeting ? meeting->currentProtocol() : QString());
    const QUrl uri(connection ? connection->uri() : QString());
    f.insert(QStringLiteral("host"), uri.host());
    f.insert(QStringLiteral("port"), meeting ? meeting->currentPort() : QString());
    f.insert(QStringLiteral("objectEncoding"),
             connection ? (connection->sessionEncoding() == rtmp::AmfEncoding::Amf3 ? QStringLiteral("AMF3")
                                                                                    : QStringLiteral("AMF0"))
                        : QString());
    f.insert(QStringLiteral("secondsSinceJoined"), joinedAtMs_ >= 0 ? (t - joinedAtMs_) / 1000 : -1);
    f.insert(QStringLiteral("losses"), losses_);
    f.insert(QStringLiteral("rejoins"), rejoins_);
    f.insert(QStringLiteral("lost"), lostAtMs_ >= 0);
    QVariantList lossList;
    for (const Loss& l : lossList_)
        lossList << QVariantMap{{QStringLiteral("atSeconds"), l.atMs / 1000},
                                {QStringLiteral("rejoinMs"),
                                 l.durationMs >= 0 ? QVariant(l.durationMs) : QVariant(t - lostAtMs_)},
                                {QStringLiteral("rejoined"), l.durationMs >= 0}};
    f.insert(QStringLiteral("lossList"), lossList);
    f.insert(QStringLiteral("roundTripMs"), lastRoundTripMs_);
    f.insert(QStringLiteral("roundTripMinMs"), minRoundTripMs_);
    f.insert(QStringLiteral("roundTripMaxMs"), maxRoundTripMs_);
    f.insert(QStringLiteral("pingsSent"), pingsSent_);
    f.insert(QStringLiteral("serverPings"), serverPings_);
    f.insert(QStringLiteral("secondsSinceServerPing"),
             lastServerPingAtMs_ >= 0 ? (t - lastServerPingAtMs_) / 1000 : -1);
    MainViewPresentationModel* pm = currentMainModel();
    f.insert(QStringLiteral("sharedScreen"), sharedScreen(pm, t));
    f.insert(QStringLiteral("audio"), audio(pm));
    figures_ = f;
    emit figuresChanged();
}
