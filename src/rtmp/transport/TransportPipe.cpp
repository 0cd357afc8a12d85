#include "rtmp/transport/TransportPipe.h"

#include <QMetaObject>

namespace rtmp {

PipeTransport::PipeTransport(QObject* parent) : Transport(parent), inFlight_(std::make_shared<qint64>(0)) {}

PipeTransport::~PipeTransport() {
    // Like a socket going away: the other end sees the connection end.
    if (peer_ && isConnected() && peer_->isConnected()) {
        PipeTransport* p = peer_;
        QMetaObject::invokeMethod(
            p, [p] { p->remoteEnded(QStringLiteral("closed by peer")); }, Qt::QueuedConnection);
    }
    if (peer_ && peer_->peer_ == this) peer_->peer_ = nullptr;
}

void PipeTransport::link(PipeTransport* a, PipeTransport* b) {
    for (PipeTransport* end : {a, b}) {
        if (end->peer_ && end->peer_->peer_ == end) end->peer_->peer_ = nullptr;
    }
    a->peer_ = b;
    b->peer_ = a;
}

void PipeTransport::post(QObject* target, std::function<void()> fn) {
    if (synchronous_)
        fn();
    else
        QMetaObject::invokeMethod(target, std::move(fn), Qt::QueuedConnection);
}

void PipeTransport::open(const Endpoint& endpoint) {
    endpoint_ = endpoint;
    setPeerName(QStringLiteral("%1:%2").arg(endpoint.host).arg(endpoint.port));
    QString refusal = refuseReason_;
    refuseReason_.clear();
    if (refusal.isEmpty() && !peer_) refusal = QStringLiteral("no peer at the other end of the pipe");
    if (refusal.isEmpty() && peer_->state() == State::Closed) refusal = QStringLiteral("connection refused");
    setState(State::Connecting);
    if (!refusal.isEmpty()) {
        post(this, [this, refusal] {
            if (state() != State::Connecting) return;
            setState(State::Closed);
            emit failed(refusal);
        });
        return;
    }
    post(this, [this] {
        if (state() != State::Connecting) return;
        // The other end is the accepted socket: it connects first, as a server sees it.
        if (peer_ && peer_->state() == State::Idle) peer_->becomeConnected();
        becomeConnected();
    });
}

void PipeTransport::becomeConnected() {
    setState(State::Connected);
    emit connected();
}

void PipeTransport::write(const QByteArray& bytes) {
    if (!isConnected() || !peer_ || bytes.isEmpty()) return;
    written_ += quint64(bytes.size());
    const qsizetype piece = maxPiece_ > 0 ? maxPiece_ : bytes.size();
    for (qsizetype at = 0; at < bytes.size(); at += piece) {
        PipeTransport* target = peer_;
        const QByteArray part = bytes.mid(at, piece);
        *inFlight_ += part.size();
        // Queued on the receiver, so bytes in flight still arrive if this end goes away first.
        post(target, [target, part, inFlight = inFlight_] {
            *inFlight -= part.size();
            target->receive(part);
        });
    }
}

void PipeTransport::receive(const QByteArray& bytes) {
    if (!isConnected()) return;
    delivered_ += quint64(bytes.size());
    emit bytesReceived(bytes);
}

void PipeTransport::close() {
    const bool wasOpen = state() == State::Connecting || state() == State::Connected;
    setState(State::Closed);
    if (!wasOpen || !peer_) return;
    PipeTransport* target = peer_;
    post(target, [target] { target->remoteEnded(QStringLiteral("closed by peer")); });
}

void PipeTransport::breakLink(const QString& reason) {
    post(this, [this, reason] { remoteEnded(reason); });
    if (PipeTransport* other = peer_) post(other, [other, reason] { other->remoteEnded(reason); });
}

void PipeTransport::remoteEnded(const QString& reason) {
    if (state() == State::Connected) {
        setState(State::Closed);
        emit disconnected(reason);
    } else if (state() == State::Connecting) {
        setState(State::Closed);
        emit failed(reason);
    }
}

} // namespace rtmp
