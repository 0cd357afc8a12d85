#include "utilities/VoipMananger.h"

#include "enum/ParameterEnum.h"
#include "media/AudioPlayer.h"
#include "media/Microphone.h"
#include "platform/Settings.h"
#include "rtmp/StatusCodes.h"
#include "rtmp/client/MediaConnection.h"
#include "rtmp/client/MediaStream.h"
#include "utilities/ParametersManager.h"
#include "utilities/StubIVoipManager.h"
#include "utilities/TextForm.h"
#include "utilities/logging/SimpleLogger.h"

#include <QStringList>
#include <cmath>
#include <exception>

namespace {

std::shared_ptr<IVoipManager> g_instance;
bool g_encodingSet = false;
VoipMananger::MicrophoneFactory g_micFactory;

media::Microphone* platformMicrophone() {
    if (g_micFactory) return g_micFactory();
    if (!media::Microphone::hasDevice()) return nullptr;
    return new media::Microphone(-1);
}

QString voipAccount() {
    return ParametersManager::getString(ParameterEnum::voipAccount, QString(QLatin1String("")));
}

bool isGone(const QString& code) {
    return code == QLatin1String(rtmp::status::kConnectFailed) ||
           code == QLatin1String(rtmp::status::kConnectClosed) ||
           code == QLatin1String(rtmp::status::kConnectRejected);
}

} // namespace

// ---- the one manager ----

IVoipManager* VoipMananger::getInstance() {
    return sharedInstance().get();
}

std::shared_ptr<IVoipManager> VoipMananger::sharedInstance() {
    if (!g_instance) setStubMode();
    return g_instance;
}

void VoipMananger::setStubMode(bool stub) {
    if (stub) {
        g_instance = std::make_shared<StubIVoipManager>();
        return;
    }
    // deleteLater: a manager replaced from inside one of its own handlers finishes that handler first
    g_instance = std::shared_ptr<IVoipManager>(
        new VoipMananger(), [](IVoipManager* m) { static_cast<VoipMananger*>(m)->deleteLater(); });
}

void VoipMananger::setMicrophoneFactory(MicrophoneFactory factory) {
    g_micFactory = std::move(factory);
}

void VoipMananger::resetForTests() {
    g_instance.reset();
    g_encodingSet = false;
}

VoipMananger::VoipMananger() {
    if (!g_encodingSet) {
        // every media connection made from now on, the meeting's after a reset included, speaks AMF0
        rtmp::MediaConnection::setDefaultObjectEncoding(rtmp::MediaConnection::Encoding::Amf0);
        g_encodingSet = true;
    }
    try {
        setUpMicrophone();
    } catch (...) {
        // the manager goes on without a configured microphone
    }
}

VoipMananger::~VoipMananger() {
    releaseOutgoing();
    releaseIncoming();
    if (netConnection_) {
        QObject::disconnect(netConnection_, nullptr, this, nullptr);
        netConnection_->close();
        delete netConnection_.data();
    }
    delete mic_.data();
}

QString VoipMananger::connectionUrl() {
    const QString url = ParametersManager::getString(ParameterEnum::voipConnectionURL);
    return url.isEmpty() ? platform::Settings::instance().voipServerUrl() : url;
}

bool VoipMananger::isConnected() const {
    return netConnection_ && netConnection_->connected();
}

// ---- microphone ----

void VoipMananger::setUpMicrophone() {
    try {
        if (!mic_) {
            mic_ = platformMicrophone();
            if (!mic_) {
                SimpleLogger::log(QStringLiteral("no microphone available."));
                return;
            }
            mic_->setParent(this);
            QObject::connect(mic_, &media::Microphone::activity, this, [](bool active) {
                SimpleLogger::log(QVariantMap{{QStringLiteral("microphoneActivity"), active}});
            });
            QObject::connect(mic_, &media::Microphone::status, this, [](const QString& code) {
                SimpleLogger::log(QVariantMap{{QStringLiteral("microphoneStatus"), code}});
            });
        }
        // Speex at 8 kHz, one frame a packet, never silent; the microphone never plays itself back
        mic_->setCodec(QStringLiteral("Speex"));
        mic_->setEchoSuppression(true);
        mic_->setSilenceLevel(0, 2000);
        mic_->setFramesPerPacket(1);
        mic_->setGain(kGain);
        mic_->setRate(8);
        mic_index = mic_->index();
        const double echoPath = ParametersManager::getNumber(ParameterEnum::voipEchopath, kDefaultEchoPathMs);
        mic_->setEnhancedMode(media::Microphone::EnhancedMode::FullDuplex);
        mic_->setAutoGain(false);
        mic_->setEchoPath(std::isfinite(echoPath) ? int(qBound(0.0, echoPath, 100000.0))
                                                  : kDefaultEchoPathMs);
        mic_->setNonLinearProcessing(true);
        if (outgoingNetStream_ && netConnection_) {
            releaseOutgoing();
            auto* stream = new rtmp::MediaStream(netConnection_, this);
            outgoingNetStream_ = stream;
            QObject::connect(stream, &rtmp::MediaStream::status, this, &VoipMananger::netStatusHandler);
            attachMicrophone(stream);
            stream->publish(PUBLISH_STREAM);
        }
    } catch (const std::exception&) {
        // a refusal of the platform ends the set-up silently
    }
}

void VoipMananger::attachMicrophone(rtmp::MediaStream* stream) {
    if (!mic_) return;
    // capture starts when the server has taken the publish (netStatusHandler), so that no sound is
    // recorded before it can go anywhere
    QObject::connect(mic_, &media::Microphone::audioPacket, stream, &rtmp::MediaStream::sendAudio);
}

// ---- streams ----

void VoipMananger::setUpStreams() {
    if (!netConnection_) return;
    // a half set-up is replaced whole
    releaseOutgoing();
    releaseIncoming();
    if (!mic_ || mic_->index() != mic_index) setUpMicrophone();

    auto* incoming = new rtmp::MediaStream(netConnection_, this);
    incomingNetStream_ = incoming;
    QObject::connect(incoming, &rtmp::MediaStream::status, this, &VoipMananger::netStatusHandler);
    incoming->setClient(this);
    incoming->setBufferTime(0);
    player_ = new media::AudioPlayer(this);
    incoming->setSink(player_);
    incoming->play(PLAY_STREAM);
    incoming->receiveAudio(true);

    auto* outgoing = new rtmp::MediaStream(netConnection_, this);
    outgoingNetStream_ = outgoing;
    QObject::connect(outgoing, &rtmp::MediaStream::status, this, &VoipMananger::netStatusHandler);
    attachMicrophone(outgoing);
    outgoing->publish(PUBLISH_STREAM);
}

void VoipMananger::releaseOutgoing() {
    if (mic_) {
        mic_->stop();
        if (outgoingNetStream_) QObject::disconnect(mic_, nullptr, outgoingNetStream_, nullptr);
    }
    if (!outgoingNetStream_) return;
    rtmp::MediaStream* stream = outgoingNetStream_;
    outgoingNetStream_ = nullptr;
    QObject::disconnect(stream, nullptr, this, nullptr);
    stream->close();
    stream->deleteLater();
}

void VoipMananger::releaseIncoming() {
    if (incomingNetStream_) {
        rtmp::MediaStream* stream = incomingNetStream_;
        incomingNetStream_ = nullptr;
        QObject::disconnect(stream, nullptr, this, nullptr);
        stream->setSink(nullptr);
        stream->close();
        stream->deleteLater();
    }
    if (player_) {
        media::AudioPlayer* player = player_;
        player_ = nullptr;
        player->deleteLater();
    }
}

// ---- connection ----

void VoipMananger::connect() {
    if (netConnection_) disconnectFromServer();
    auto* connection = new rtmp::MediaConnection(this);
    connection->setClient(this);
    connection->setObjectEncoding(rtmp::MediaConnection::Encoding::Amf0);
    QObject::connect(connection, &rtmp::MediaConnection::status, this, &VoipMananger::netStatusHandler);
    netConnection_ = connection;
    if (!connection->connect(connectionUrl()))
        SimpleLogger::log(QVariantMap{{QStringLiteral("voipConnectionURL"), QStringLiteral("not usable")}});
}

void VoipMananger::disconnectFromServer() {
    if (!netConnection_) {
        SimpleLogger::log(QStringLiteral("connection is null"));
        return;
    }
    SimpleLogger::log(QStringLiteral("connection is not null... disconnecting"));
    releaseOutgoing();
    releaseIncoming();
    rtmp::MediaConnection* connection = netConnection_;
    netConnection_ = nullptr;
    QObject::disconnect(connection, nullptr, this, nullptr);
    connection->close();
    connection->deleteLater();
}

void VoipMananger::forgetConnection() {
    releaseOutgoing();
    releaseIncoming();
    if (!netConnection_) return;
    rtmp::MediaConnection* connection = netConnection_;
    netConnection_ = nullptr;
    QObject::disconnect(connection, nullptr, this, nullptr);
    connection->deleteLater();
}

void VoipMananger::netStatusHandler(const QVariantMap& info) {
    SimpleLogger::log(info);
    const QString code = rtmp::status::code(info);
    if (sender() == outgoingNetStream_.data() && code == QLatin1String(rtmp::status::kPublishStart)) {
        if (mic_) mic_->start();
        return;
    }
    // only the connection's own reports move the state; the streams' are logged
    const bool fromConnection = sender() == netConnection_.data();
    if (!fromConnection) return;
    if (code == QLatin1String(rtmp::status::kConnectSuccess)) {
        if (makeCallWhenConnected_) {
            makeCallWhenConnected_ = false;
            makeCall(voipAccount(), QString(QLatin1String("")), QVariantList());
        }
    } else if (isGone(code)) {
        forgetConnection();
    }
}

// ---- operations ----

void VoipMananger::makeCall(const QString& number, const QString& account, const QVariant& obj) {
    SimpleLogger::log(QVariantMap{{QStringLiteral("number"), number},
                                  {QStringLiteral("account"), account},
                                  {QStringLiteral("obj"), obj}});
    if (!isConnected()) connect();
    if (isConnected()) {
        if (!incomingNetStream_) setUpStreams();
        netConnection_->call(QStringLiteral("makeCall"), QVariantList{number, account, obj});
    } else {
        makeCallWhenConnected_ = true;
        SimpleLogger::log(QStringLiteral("This is not connected to a server"));
    }
}

void VoipMananger::hangup() {
    if (isConnected()) netConnection_->call(QStringLiteral("hangup"), QVariantList{attachedUUID_});
    SimpleLogger::log(QStringLiteral("Hangup called. Trying to disconnect"));
    disconnectFromServer();
}

void VoipMananger::countConferenceParticipants() {
    if (isConnected())
        netConnection_->call(QStringLiteral("sendDTMF"), QVariantList{QStringLiteral("*8"), 1000});
}

void VoipMananger::muteMicrophone(bool mute) {
    if (mic_) mic_->setGain(mute ? kMuteGain : kGain);
}

void VoipMananger::setIncomingVolume(double volume) {
    if (incomingNetStream_) incomingNetStream_->setVolume(volume);
}

// ---- server calls ----

void VoipMananger::onAttach(const QString& uuid) {
    attachedUUID_ = uuid;
    if (uuid.isEmpty()) {
        releaseOutgoing();
        releaseIncoming();
    } else if (!incomingNetStream_ || !outgoingNetStream_) {
        setUpStreams();
    }
}

void VoipMananger::onAttach(const QVariantList& args) {
    onAttach(args.isEmpty() || TextForm::isNone(args.first()) ? QString() : TextForm::of(args.first()));
}

void VoipMananger::onStatus(const QVariantList& values) {
    QStringList parts;
    for (const QVariant& v : values)
        parts << TextForm::of(v);
    SimpleLogger::log(QStringLiteral("onStatus = ") + parts.join(QLatin1Char(',')));
}

void VoipMananger::connected(const QString&) {}
void VoipMananger::onMakeCall(const QString&, const QString&, const QString&) {}
void VoipMananger::onHangup(const QString&, const QString&) {}
void VoipMananger::close() {}
void VoipMananger::callState(const QString&, const QString&) {}
void VoipMananger::connected(const QVariantList&) {}
void VoipMananger::onMakeCall(const QVariantList&) {}
void VoipMananger::onHangup(const QVariantList&) {}
void VoipMananger::callState(const QVariantList&) {}
