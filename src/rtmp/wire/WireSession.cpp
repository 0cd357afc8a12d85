#include "rtmp/wire/WireSession.h"

#include "rtmp/Logging.h"

namespace rtmp {

WireSession::WireSession(Role role, Transport* transport, QObject* parent)
    : QObject(parent), role_(role), transport_(transport) {
    Q_ASSERT(transport);
    transport->setParent(this);
    connect(transport, &Transport::connected, this, &WireSession::onConnected);
    connect(transport, &Transport::bytesReceived, this, &WireSession::onBytes);
    connect(transport, &Transport::disconnected, this, &WireSession::onTransportEnded);
    connect(transport, &Transport::failed, this, &WireSession::onTransportEnded);
    control_.setSender([this](const RtmpMessage& m) { writeNow(m, ChunkStream::Control); });
    control_.setUserControlHandler([this](const UserControl& uc) { emit userControlReceived(uc); });
}

WireSession::~WireSession() {
    if (transport_) {
        transport_->disconnect(this);
        transport_->close();
    }
}

void WireSession::setReaderLimits(const ChunkReaderLimits& limits) {
    readerLimits_ = limits;
    if (reader_) reader_->setLimits(limits);
}

void WireSession::open(const Endpoint& endpoint) {
    if (role_ != Role::Client || state_ != State::Idle || !transport_) return;
    state_ = State::Connecting;
    transport_->open(endpoint);
}

void WireSession::start() {
    if (role_ != Role::Server || state_ != State::Idle || !transport_) return;
    state_ = State::Handshaking;
    server_ = std::make_unique<ServerHandshake>(handshakeOptions_);
}

void WireSession::onConnected() {
    if (role_ != Role::Client || state_ != State::Connecting) return;
    state_ = State::Handshaking;
    client_ = std::make_unique<ClientHandshake>(handshakeOptions_);
    transport_->write(client_->start());
}

void WireSession::onBytes(const QByteArray& bytes) {
    if (state_ == State::Handshaking) {
        handshakeStep(client_ ? client_->feed(bytes) : server_->feed(bytes));
    } else if (state_ == State::Ready) {
        feedChunks(bytes);
    }
}

void WireSession::handshakeStep(const HandshakeStep& step) {
    if (!step.toSend.isEmpty()) transport_->write(step.toSend);
    if (step.failed()) {
        qCInfo(lcWire) << "handshake with" << transport_->peerName() << "failed:" << step.error;
        end(QStringLiteral("handshake failed: %1").arg(step.error));
        return;
    }
    if (!step.done()) return;

    peerScheme_ = client_ ? client_->serverScheme() : server_->clientScheme();
    client_.reset();
    server_.reset();
    reader_ = std::make_unique<ChunkReader>(readerLimits_);
    state_ = State::Ready;
    std::vector<Pending> pending;
    pending.swap(pending_);
    for (const Pending& p : pending) {
        if (p.chunkSize)
            transport_->write(writer_.setChunkSize(p.chunkSize));
        else
            writeNow(p.msg, p.csid);
    }

    QPointer<WireSession> self = this;
    emit ready();
    if (!self || state_ != State::Ready) return;
    if (!step.leftover.isEmpty()) feedChunks(step.leftover);
}

void WireSession::feedChunks(QByteArrayView bytes) {
    if (!reader_->feed(bytes)) readerBroken_ = true;
    uncounted_ += quint64(bytes.size());
    // A handler that makes the peer answer at once (a synchronous pipe) brings us back here: the outer
    // call keeps delivering, so messages still come out in order.
    if (delivering_) return;
    delivering_ = true;
    QPointer<WireSession> self = this;
    while (reader_->hasMessages()) {
        const RtmpMessage msg = reader_->takeMessage();
        if (control_.handle(msg)) {
            if (!control_.lastError().isEmpty())
                qCInfo(lcWire) << "dropped a control message:" << control_.lastError();
        } else {
            emit messageReceived(msg);
        }
        if (!self || state_ != State::Ready) return;
    }
    delivering_ = false;
    const quint64 count = uncounted_;
    uncounted_ = 0;
    control_.bytesReceived(count);
    if (readerBroken_ && state_ == State::Ready) {
        qCInfo(lcWire) << "chunk stream from" << transport_->peerName()
                       << "broken:" << reader_->errorString();
        end(QStringLiteral("protocol error: %1").arg(reader_->errorString()));
    }
}

bool WireSession::send(const RtmpMessage& msg, quint32 csid) {
    if (state_ == State::Closed || !transport_) return false;
    if (quint64(msg.payload.size()) > kMaxProtocolMessageSize ||
        (csid != 0 && (csid < ChunkStream::Min || csid > ChunkStream::Max)))
        return false;
    if (state_ != State::Ready) {
        pending_.push_back({msg, csid, 0});
        return true;
    }
    return writeNow(msg, csid);
}

bool WireSession::sendShared(const RtmpMessage& msg, quint32 csid, SharedChunks& shared) {
    if (state_ != State::Ready) return send(msg, csid);
    if (!transport_ || (csid != 0 && (csid < ChunkStream::Min || csid > ChunkStream::Max))) return false;
    QByteArray head;
    QByteArray rest;
    if (!writer_.writeShared(msg, csid, shared, head, rest)) return false;
    if (rest.isEmpty())
        transport_->write(head);
    else
        transport_->writePair(head, rest);
    return true;
}

bool WireSession::writeNow(const RtmpMessage& msg, quint32 csid) {
    if (state_ != State::Ready || !transport_) return false;
    QByteArray out;
    if (!writer_.write(msg, out, csid)) return false;
    transport_->write(out);
    return true;
}

void WireSession::setOutgoingChunkSize(quint32 size) {
    if (state_ == State::Closed || !transport_) return;
    if (state_ != State::Ready) {
        pending_.push_back({RtmpMessage{}, 0, std::max<quint32>(size, 1)});
        return;
    }
    const QByteArray bytes = writer_.setChunkSize(size);
    if (!bytes.isEmpty()) transport_->write(bytes);
}

void WireSession::close() {
    if (state_ == State::Closed) return;
    state_ = State::Closed;
    pending_.clear();
    if (transport_) transport_->close();
}

void WireSession::onTransportEnded(const QString& reason) {
    if (state_ == State::Handshaking)
        end(QStringLiteral("connection ended during the handshake: %1").arg(reason));
    else
        end(reason);
}

void WireSession::end(const QString& reason) {
    if (state_ == State::Closed) return;
    const bool wasReady = state_ == State::Ready;
    state_ = State::Closed;
    pending_.clear();
    if (transport_) transport_->close();
    if (wasReady)
        emit closed(reason);
    else
        emit failed(reason);
}

} // namespace rtmp
