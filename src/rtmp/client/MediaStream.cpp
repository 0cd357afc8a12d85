#include "rtmp/client/MediaStream.h"

#include "rtmp/Logging.h"
#include "rtmp/StatusCodes.h"
#include "rtmp/amf/AmfCommand.h"
#include "rtmp/client/ClientObjectDispatch.h"
#include "rtmp/client/MediaConnection.h"
#include "rtmp/wire/ControlProtocol.h"

#include <cmath>

namespace rtmp {

namespace {

QVariantList toVariants(const QList<AmfValue>& values) {
    QVariantList out;
    out.reserve(values.size());
    for (const AmfValue& v : values)
        out << v.toQVariant();
    return out;
}

// Stream ids are small positive integers; anything else is not one.
bool validStreamId(const QVariant& v, quint32* id) {
    bool ok = false;
    const double d = v.toDouble(&ok);
    if (!ok || !std::isfinite(d) || d < 1 || d > 0x7FFFFFFF || d != std::floor(d)) return false;
    *id = quint32(d);
    return true;
}

} // namespace

MediaStream::MediaStream(MediaConnection* connection, QObject* parent)
    : QObject(parent), connection_(connection) {
    if (!connection) {
        state_ = State::Ended;
        qCWarning(lcStream) << "stream made without a connection: it will do nothing";
        return;
    }
    connection->attachStream(this);
    if (connection->connected()) requestStreamId();
}

MediaStream::~MediaStream() {
    if (!connection_) return;
    if (streamId_ != 0 && connection_->generation() == generation_ && generation_ != 0) {
        if (state_ == State::Playing || state_ == State::Publishing)
            sendCommand(QStringLiteral("closeStream"), {});
        connection_->sendStreamCommand(0, QStringLiteral("deleteStream"), {AmfValue(double(streamId_))});
        connection_->unbindStreamId(streamId_);
    }
    connection_->detachStream(this);
}

bool MediaStream::alive(const char* what) {
    if (state_ == State::Ended || !connection_) {
        qCWarning(lcStream) << what << "dropped: the stream's connection has ended";
        return false;
    }
    return true;
}

void MediaStream::requestStreamId() {
    if (!connection_ || !connection_->connected()) return;
    const quint64 gen = connection_->generation();
    QPointer<MediaStream> self(this);
    Responder r;
    r.onResult = [self, gen](const QVariant& result) {
        if (self) self->onStreamId(gen, result);
    };
    r.onStatus = [self, gen](const QVariantMap& info) {
        if (self) self->onStreamIdRefused(gen, info);
    };
    generation_ = gen;
    state_ = State::Creating;
    if (!connection_->sendInternalCall(QStringLiteral("createStream"), std::move(r), {})) {
        qCWarning(lcStream) << "createStream could not be sent";
        state_ = State::Waiting;
        generation_ = 0;
    }
}

void MediaStream::onStreamId(quint64 generation, const QVariant& result) {
    if (generation != generation_ || state_ != State::Creating || !connection_) return;
    quint32 id = 0;
    if (!validStreamId(result, &id)) {
        qCWarning(lcStream) << "createStream answered without a usable stream id";
        state_ = State::Closed;
        emit status(status::make(status::kStreamFailed, status::kLevelError,
                                 QStringLiteral("the server gave no stream id")));
        return;
    }
    streamId_ = id;
    connection_->bindStreamId(id, this);
    state_ = State::Ready;
    qCDebug(lcStream) << "stream id" << id;
    sendIntent();
}

void MediaStream::onStreamIdRefused(quint64 generation, const QVariantMap& info) {
    if (generation != generation_ || state_ != State::Creating) return;
    qCWarning(lcStream) << "createStream refused:" << status::code(info);
    state_ = State::Closed;
    intent_ = Intent::None;
    emit status(status::make(status::kStreamFailed, status::kLevelError,
                             info.value(QStringLiteral("description")).toString()));
}

bool MediaStream::sendCommand(const QString& name, const QList<AmfValue>& args) {
    if (!connection_ || streamId_ == 0) return false;
    return connection_->sendStreamCommand(streamId_, name, args);
}

void MediaStream::sendBufferLength() {
    if (!connection_ || streamId_ == 0) return;
    const quint32 ms = quint32(std::llround(bufferTime_ * 1000.0));
    connection_->sendUserControl(UserControl::setBufferLength(streamId_, ms));
}

void MediaStream::sendIntent() {
    switch (intent_) {
    case Intent::None:
        return;
    case Intent::Play:
        qCInfo(lcStream) << "play" << name_ << "start" << playStart_ << "on stream" << streamId_;
        sendCommand(QStringLiteral("play"), {AmfValue(name_), AmfValue(double(playStart_))});
        sendBufferLength();
        if (!receiveAudio_) sendCommand(QStringLiteral("receiveAudio"), {AmfValue(false)});
        if (!receiveVideo_) sendCommand(QStringLiteral("receiveVideo"), {AmfValue(false)});
        state_ = State::Playing;
        break;
    case Intent::Publish:
        qCInfo(lcStream) << "publish" << name_ << "on stream" << streamId_;
        sendCommand(QStringLiteral("publish"), {AmfValue(name_), AmfValue(QStringLiteral("live"))});
        state_ = State::Publishing;
        break;
    }
    intent_ = Intent::None;
}

void MediaStream::play(const QString& name, int start) {
    if (!alive("play")) return;
    name_ = name;
    playStart_ = start;
    intent_ = Intent::Play;
    switch (state_) {
    case State::Publishing:
        sendCommand(QStringLiteral("closeStream"), {});
        state_ = State::Ready;
        sendIntent();
        break;
    case State::Ready:
    case State::Playing:
        state_ = State::Ready;
        sendIntent();
        break;
    case State::Waiting:
    case State::Closed:
        requestStreamId(); // when connected; otherwise at the connection's success
        break;
    case State::Creating:
    case State::Ended:
        break;
    }
}

void MediaStream::publish(const QString& name) {
    if (!alive("publish")) return;
    name_ = name;
    intent_ = Intent::Publish;
    switch (state_) {
    case State::Playing:
    case State::Publishing:
        sendCommand(QStringLiteral("closeStream"), {});
        state_ = State::Ready;
        sendIntent();
        break;
    case State::Ready:
        sendIntent();
        break;
    case State::Waiting:
    case State::Closed:
        requestStreamId();
        break;
    case State::Creating:
    case State::Ended:
        break;
    }
}

void MediaStream::close() {
    if (!alive("close")) return;
    intent_ = Intent::None;
    if (state_ == State::Playing || state_ == State::Publishing || state_ == State::Ready) {
        qCInfo(lcStream) << "closing stream" << streamId_ << name_;
        if (state_ != State::Ready) sendCommand(QStringLiteral("closeStream"), {});
        connection_->sendStreamCommand(0, QStringLiteral("deleteStream"), {AmfValue(double(streamId_))});
        forgetStreamId();
        state_ = State::Closed;
    }
}

void MediaStream::forgetStreamId() {
    if (connection_ && streamId_ != 0) connection_->unbindStreamId(streamId_);
    streamId_ = 0;
}

void MediaStream::connectionReady() {
    if (state_ == State::Waiting) requestStreamId();
}

void MediaStream::connectionEnded(bool connectionGone) {
    // A stream that never had an id waits for the next success; one that had belongs to the old session.
    if (state_ == State::Waiting && generation_ == 0 && !connectionGone) return;
    if (state_ != State::Ended && state_ != State::Closed)
        qCInfo(lcStream) << "stream" << streamId_ << name_ << "ended with its connection";
    streamId_ = 0;
    intent_ = Intent::None;
    state_ = State::Ended;
}

void MediaStream::setBufferTime(double seconds) {
    bufferTime_ = std::isfinite(seconds) && seconds > 0 ? qMin(seconds, 3600.0) : 0.0;
    if (state_ == State::Playing) sendBufferLength();
}

void MediaStream::receiveAudio(bool on) {
    receiveAudio_ = on;
    if (state_ == State::Playing) sendCommand(QStringLiteral("receiveAudio"), {AmfValue(on)});
}

void MediaStream::receiveVideo(bool on) {
    receiveVideo_ = on;
    if (state_ == State::Playing) sendCommand(QStringLiteral("receiveVideo"), {AmfValue(on)});
}

void MediaStream::setVolume(double volume) {
    volume_ = std::isfinite(volume) ? qBound(0.0, volume, 1.0) : 0.0;
    if (sink_) sink_->setVolume(volume_);
}

void MediaStream::setSink(MediaSink* sink) {
    sink_ = sink;
    if (sink_) sink_->setVolume(volume_);
}

bool MediaStream::sendMedia(quint8 type, quint32 timestampMs, const QByteArray& body) {
    if (state_ != State::Publishing || !connection_ || connection_->generation() != generation_) {
        qCDebug(lcStream) << "media message dropped: not publishing";
        return false;
    }
    RtmpMessage msg;
    msg.type = type;
    msg.streamId = streamId_;
    msg.timestamp = timestampMs;
    msg.payload = body;
    return connection_->sendMessage(msg);
}

bool MediaStream::sendAudio(quint32 timestampMs, const QByteArray& flvTagBody) {
    return sendMedia(MsgType::Audio, timestampMs, flvTagBody);
}

bool MediaStream::sendVideo(quint32 timestampMs, const QByteArray& flvTagBody) {
    return sendMedia(MsgType::Video, timestampMs, flvTagBody);
}

bool MediaStream::sendMetaData(const QVariantMap& metaData) {
    return sendMetaData(AmfValue::fromQVariant(metaData));
}

bool MediaStream::sendMetaData(const AmfValue& metaData) {
    const AmfValue array = AmfValue::ecmaArray(metaData.hasMembers() ? metaData.members() : AmfMembers());
    Result<QByteArray> body = encodeCommandValues(
        {AmfValue(QStringLiteral("@setDataFrame")), AmfValue(QStringLiteral("onMetaData")), array},
        AmfEncoding::Amf0);
    if (!body) {
        qCWarning(lcStream) << "metadata cannot be encoded:" << body.error().toString();
        return false;
    }
    return sendMedia(MsgType::DataAmf0, 0, body.value());
}

bool MediaStream::sendData(const QString& handler, const QVariantList& arguments) {
    QList<AmfValue> values{AmfValue(handler)};
    for (const QVariant& v : arguments)
        values << AmfValue::fromQVariant(v);
    Result<QByteArray> body = encodeCommandValues(values, AmfEncoding::Amf0);
    if (!body) {
        qCWarning(lcStream) << "data message" << handler << "cannot be encoded:" << body.error().toString();
        return false;
    }
    return sendMedia(MsgType::DataAmf0, 0, body.value());
}

// ---------------------------------------------------------------------------------------------------

void MediaStream::handleCommand(const QString& name, const AmfValue& commandObject,
                                const QList<AmfValue>& args) {
    if (name == QLatin1String("onStatus")) {
        QVariantMap info;
        if (!args.isEmpty() && args[0].hasMembers())
            info = args[0].toQVariant().toMap();
        else if (commandObject.hasMembers())
            info = commandObject.toQVariant().toMap();
        qCInfo(lcStream) << "stream" << streamId_ << "status" << status::code(info);
        emit status(info);
        return;
    }
    // Any other command on a stream is a call on its client object (no answer goes back).
    handleData(QList<AmfValue>{AmfValue(name)} + args);
}

void MediaStream::handleData(const QList<AmfValue>& values) {
    QString handler = values.value(0).toString();
    qsizetype first = 1;
    if (handler == QLatin1String("@setDataFrame") && values.size() > 1 && values[1].isString()) {
        handler = values[1].toString();
        first = 2;
    }
    const QVariantList args = toVariants(values.mid(first));
    QPointer<MediaStream> self(this);
    emit dataReceived(handler, args);
    if (!self || !client_) return;
    const ClientCallResult r = invokeClientMethod(client_, handler, args);
    if (!r.ok()) qCDebug(lcStream) << "data message" << handler << "not handled:" << r.error;
}

void MediaStream::handleMedia(const RtmpMessage& message) {
    if (message.type == MsgType::Audio) {
        ++audioReceived_;
        if (sink_ && receiveAudio_) sink_->audioMessage(message.timestamp, message.payload);
    } else {
        ++videoReceived_;
        if (sink_ && receiveVideo_) sink_->videoMessage(message.timestamp, message.payload);
    }
}

void MediaStream::handleUserControl(const UserControl& event) {
    qCDebug(lcStream) << "stream" << streamId_ << "user control event" << event.event;
}

} // namespace rtmp
