#include "AttendeeActivity.h"

#include "control/EventBus.h"
#include "control/event/ChatEvent.h"
#include "control/event/ConnectionEvent.h"
#include "model/StreamViewerModelLocator.h"
#include "model/domain/Meeting.h"
#include "model/presentation/ChatViewPresentationModel.h"
#include "model/presentation/MainViewPresentationModel.h"
#include "platform/Clock.h"
#include "platform/Timer.h"
#include "rtmp/client/MediaStream.h"
#include "utilities/JoinTiming.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <cmath>

namespace {
constexpr int kPollMs = 250;

qint64 nowMs() {
    return platform::Clock::instance().monotonicMs();
}

double dbfs(double level) {
    return level > 0 ? 20.0 * std::log10(level) : -120.0;
}

double rounded(double v, int decimals) {
    const double f = std::pow(10.0, decimals);
    return std::round(v * f) / f;
}
} // namespace

AttendeeActivity::AttendeeActivity(ActivityOptions options, QObject* parent)
    : QObject(parent), options_(std::move(options)) {
    EventBus& bus = EventBus::getInstance();
    bus.subscribe(ConnectionEvent::NET_CONNECTION_ESTABLISHED, this,
                  [this](AbstractCorvaniEvent&) { onConnected(); });
    bus.subscribe(ConnectionEvent::NET_CONNECTION_FOUND, this,
                  [this](AbstractCorvaniEvent&) { onConnected(); });
    bus.subscribe(ConnectionEvent::NET_CONNECTION_LOST, this,
                  [this](AbstractCorvaniEvent&) { onConnectionLost(); });
    bus.subscribe(ConnectionEvent::CLIENT_ID_SET, this, [this](AbstractCorvaniEvent&) { onClientIdSet(); });
    bus.subscribeAs<ChatEvent>(ChatEvent::RECEIVE_CHAT_MESSAGE, this,
                               [this](ChatEvent&) { ++chatReceived_; });
    bus.subscribeAs<ChatEvent>(ChatEvent::RECEIVE_CHAT_HISTORY, this,
                               [this](ChatEvent& e) { chatHistory_ += e.chatObj.toList().size(); });

    pollTimer_ = new platform::Timer(this);
    pollTimer_->setInterval(kPollMs);
    connect(pollTimer_, &platform::Timer::timeout, this, &AttendeeActivity::poll);
    frameTimer_ = new platform::Timer(this);
    connect(frameTimer_, &platform::Timer::timeout, this, &AttendeeActivity::writeFrame);
}

AttendeeActivity::~AttendeeActivity() {
    EventBus& bus = EventBus::getInstance();
    for (const QString& type :
         {ConnectionEvent::NET_CONNECTION_ESTABLISHED, ConnectionEvent::NET_CONNECTION_FOUND,
          ConnectionEvent::NET_CONNECTION_LOST, ConnectionEvent::CLIENT_ID_SET,
          ChatEvent::RECEIVE_CHAT_MESSAGE, ChatEvent::RECEIVE_CHAT_HISTORY})
        bus.unsubscribe(type, this);
}

bool AttendeeActivity::prepare(QString* error) {
    if (!options_.framesOut.isEmpty() && !options_.watch) {
        *error = QStringLiteral("--frames-out needs --watch");
        return false;
    }
    if (!options_.audioOut.isEmpty() && !options_.listen) {
        *error = QStringLiteral("--audio-out needs --listen");
        return false;
    }
    if (!std::isfinite(options_.everySeconds) || options_.everySeconds < 0.1 ||
        options_.everySeconds > 3600) {
        *error = QStringLiteral("--every takes seconds from 0.1 to 3600");
        return false;
    }
    if (!options_.framesOut.isEmpty() && !QDir().mkpath(options_.framesOut)) {
        *error = QStringLiteral("cannot make the frames directory %1").arg(options_.framesOut);
        return false;
    }
    if (!options_.audioOut.isEmpty()) {
        const QFileInfo info(options_.audioOut);
        if (!info.absoluteDir().exists()) {
            *error = QStringLiteral("the folder of %1 does not exist").arg(options_.audioOut);
            return false;
        }
    }
    if (options_.watch || options_.listen) pollTimer_->start();
    if (!options_.framesOut.isEmpty()) frameTimer_->start(int(std::lround(options_.everySeconds * 1000)));
    return true;
}

void AttendeeActivity::onConnected() {
    ++connections_;
    // the meeting screen's connection-success step: a new shared-screen stream, then "clientReady"
    if (options_.watch) startWatching();
    if (options_.listen) startListening();
    if (options_.watch) {
        if (MainViewPresentationModel* pm = StreamViewerModelLocator::getMainViewPresentationModel())
            pm->clientReady();
    }
}

void AttendeeActivity::onConnectionLost() {
    ++losses_;
}

void AttendeeActivity::onClientIdSet() {
    if (chatPosted_ || options_.chat.isEmpty()) return;
    ChatViewPresentationModel* chat = StreamViewerModelLocator::getChatViewPresentationModel();
    if (!chat) return;
    chatPosted_ = true;
    for (const QString& line : options_.chat) {
        if (chat->sendChatMessage(line))
            ++chatSent_;
        else
            ++chatRefused_;
    }
}

void AttendeeActivity::startWatching() {
    MainViewPresentationModel* pm = StreamViewerModelLocator::getMainViewPresentationModel();
    if (!pm || pm->isHostMode()) return;
    poll(); // keep what the previous stream's decoder did
    videoDone_.decoded += decoderLast_.decoded;
    videoDone_.errors += decoderLast_.errors;
    decoderLast_ = {};
    pm->closeDesktopStream();
    pm->createDesktopVideoStream();
    rtmp::MediaStream* stream = pm->desktopNetStream();
    // the meeting screen's own decoder, so that its first picture is marked as in the app
    auto* decoder = qobject_cast<media::VideoDecoder*>(pm->desktopVideoSource());
    if (!stream || !decoder) return;
    connect(decoder, &media::VideoDecoder::frameChanged, this, [this, decoder] {
        if (decoder != decoder_) return;
        const qint64 t = nowMs();
        if (firstFrameMs_ < 0) firstFrameMs_ = t;
        lastFrameMs_ = t;
        pictureSize_ = decoder->frameSize();
    });
    decoder_ = decoder;
    diagnostics_.setVideoDecoder(decoder);
    stream->play(pm->desktopStreamPath());
}

void AttendeeActivity::startListening() {
    MainViewPresentationModel* pm = StreamViewerModelLocator::getMainViewPresentationModel();
    if (!pm) return;
    poll();
    {
        const auto& s = playerLast_;
        audioDone_.framesPlayed += s.framesPlayed;
        audioDone_.silenceFrames += s.silenceFrames;
        audioDone_.underruns += s.underruns;
        if (s.sampleRate > 0) audioDone_.seconds += double(s.framesPlayed) / s.sampleRate;
        audioDone_.sumSquares += s.sumSquares;
        audioDone_.levelSamples += s.levelSamples;
        audioDone_.peak = std::max(audioDone_.peak, s.peak);
        playerLast_ = {};
    }
    pm->createAudioStream();
    media::AudioPlayer* player = pm->audioPlayer();
    player_ = player;
    if (!player) return;
    ++audioStreams_;
    connect(player, &media::AudioPlayer::outputError, this,
            [this](const QString& message) { audioError_ = message; });
    if (!options_.audioOut.isEmpty()) {
        // a rejoin makes a new stream: its sound goes to the next file, so nothing is overwritten
        const QString path = audioPathFor(audioStreams_);
        audioFiles_ << path;
        player->setOutput(media::AudioPlayer::Output::WavFile, path, media::AudioPlayer::WavPacing::RealTime);
    }
}

QString AttendeeActivity::audioPathFor(int index) const {
    if (index <= 1) return options_.audioOut;
    const QFileInfo info(options_.audioOut);
    const QString suffix = info.suffix().isEmpty() ? QStringLiteral("wav") : info.suffix();
    return info.dir().filePath(
        QStringLiteral("%1.%2.%3").arg(info.completeBaseName()).arg(index).arg(suffix));
}

void AttendeeActivity::poll() {
    if (decoder_) decoderLast_ = decoder_->stats();
    if (player_) playerLast_ = player_->stats();
}

void AttendeeActivity::writeFrame() {
    if (!decoder_) return;
    const QImage frame = decoder_->currentFrame();
    if (frame.isNull()) return;
    const QDir dir(options_.framesOut);
    const QString numbered =
        dir.filePath(QStringLiteral("frame-%1.png").arg(framesWritten_ + 1, 4, 10, QLatin1Char('0')));
    // frame.png is always the newest picture; it is written under another name and renamed into place
    // so that a reader never sees half a file
    const QString latest = dir.filePath(QStringLiteral("frame.png"));
    const QString partial = dir.filePath(QStringLiteral(".frame.png.part"));
    if (!frame.save(numbered, "PNG") || !frame.save(partial, "PNG")) {
        frameError_ = QStringLiteral("cannot write PNG files in %1").arg(options_.framesOut);
        return;
    }
    QFile::remove(latest);
    if (!QFile::rename(partial, latest)) {
        frameError_ = QStringLiteral("cannot rename into %1").arg(latest);
        return;
    }
    ++framesWritten_;
}

QJsonObject AttendeeActivity::summary() {
    poll();
    if (!options_.framesOut.isEmpty()) writeFrame(); // the last picture seen, whatever the interval

    QJsonObject out{{QStringLiteral("summary"), true}};
    Meeting* meeting = StreamViewerModelLocator::existingInstance()
                           ? StreamViewerModelLocator::getCurrentMeeting()
                           : nullptr;
    out.insert(QStringLiteral("protocol"), meeting ? meeting->currentProtocol() : QString());
    out.insert(QStringLiteral("port"), meeting ? meeting->currentPort() : QString());
    out.insert(QStringLiteral("connections"), connections_);
    out.insert(QStringLiteral("losses"), losses_);
    out.insert(QStringLiteral("rejoins"), std::max(0, connections_ - 1));
    diagnostics_.refresh();
    out.insert(QStringLiteral("connection"), diagnostics_.toJson());
    out.insert(QStringLiteral("chat"), QJsonObject{{QStringLiteral("sent"), chatSent_},
                                                   {QStringLiteral("refused"), chatRefused_},
                                                   {QStringLiteral("received"), chatReceived_},
                                                   {QStringLiteral("history"), chatHistory_}});
    if (options_.watch) {
        const quint64 decoded = videoDone_.decoded + decoderLast_.decoded;
        const double spanS =
            lastFrameMs_ > firstFrameMs_ ? double(lastFrameMs_ - firstFrameMs_) / 1000.0 : 0.0;
        QJsonObject video{
            {QStringLiteral("framesDecoded"), double(decoded)},
            {QStringLiteral("errors"), double(videoDone_.errors + decoderLast_.errors)},
            {QStringLiteral("fps"), spanS > 0 && decoded > 1 ? rounded(double(decoded - 1) / spanS, 2) : 0.0},
            {QStringLiteral("width"), pictureSize_.width()},
            {QStringLiteral("height"), pictureSize_.height()}};
        // the mark behind the app's "first picture of the join" log line, as it logged it
        if (const auto first = JoinTiming::firstPicture())
            video.insert(
                QStringLiteral("firstPicture"),
                QJsonObject{{QStringLiteral("sinceLaunchMs"), double(first->sinceLaunchMs)},
                            {QStringLiteral("sinceLookupAnswerMs"), double(first->sinceLookupAnswerMs)}});
        else
            video.insert(QStringLiteral("firstPicture"), QJsonValue::Null);
        if (!options_.framesOut.isEmpty()) video.insert(QStringLiteral("pngWritten"), framesWritten_);
        if (!frameError_.isEmpty()) video.insert(QStringLiteral("error"), frameError_);
        out.insert(QStringLiteral("video"), video);
    }
    if (options_.listen) {
        const auto& s = playerLast_;
        const double seconds =
            audioDone_.seconds + (s.sampleRate > 0 ? double(s.framesPlayed) / s.sampleRate : 0.0);
        const double sumSquares = audioDone_.sumSquares + s.sumSquares;
        const quint64 samples = audioDone_.levelSamples + s.levelSamples;
        const double rms = samples ? std::sqrt(sumSquares / double(samples)) : 0.0;
        const double peak = std::max(audioDone_.peak, s.peak);
        QJsonObject audio{{QStringLiteral("seconds"), rounded(seconds, 2)},
                          {QStringLiteral("rmsDbfs"), rounded(dbfs(rms), 1)},
                          {QStringLiteral("peakDbfs"), rounded(dbfs(peak), 1)},
                          {QStringLiteral("underruns"), double(audioDone_.underruns + s.underruns)},
                          {QStringLiteral("streams"), audioStreams_},
                          {QStringLiteral("sampleRate"), s.sampleRate},
                          {QStringLiteral("channels"), s.channels},
                          {QStringLiteral("latencyMs"),
                           s.lastLatencyUs >= 0 ? rounded(s.lastLatencyUs / 1000.0, 1) : -1.0}};
        if (player_) {
            const bool device = player_->activeOutput() == media::AudioPlayer::Output::Device;
            const bool wav = player_->activeOutput() == media::AudioPlayer::Output::WavFile;
            audio.insert(QStringLiteral("output"), device ? QStringLiteral("device")
                                                   : wav  ? QStringLiteral("wav")
                                                          : QStringLiteral("null"));
        }
        if (!audioFiles_.isEmpty())
            audio.insert(QStringLiteral("files"), QJsonArray::fromStringList(audioFiles_));
        // the player tries the device before it is told to write a file: an error counts only when
        // the output asked for is not the one in use
        if (!audioError_.isEmpty() && player_ && player_->activeOutput() != player_->requestedOutput())
            audio.insert(QStringLiteral("error"), audioError_);
        out.insert(QStringLiteral("audio"), audio);
    }
    return out;
}
