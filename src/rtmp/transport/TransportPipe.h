#pragma once
// An in-memory transport for tests: two linked ends, bytes written on one arrive on the other.
//
// Delivery is queued by default (through the event loop, like a socket: no signal re-enters the writer),
// or synchronous with setSynchronous(true) for tests that drive both state machines by hand.
// open() on either end connects both (the other end acts as the accepted socket). Test hooks: split
// delivery into small pieces, refuse the next open, drop the link as the network would.

#include "rtmp/transport/Transport.h"

#include <QPointer>
#include <functional>
#include <memory>

namespace rtmp {

class PipeTransport : public Transport {
    Q_OBJECT
public:
    explicit PipeTransport(QObject* parent = nullptr);
    ~PipeTransport() override;

    // Links two ends (unlinking them from earlier peers).
    static void link(PipeTransport* a, PipeTransport* b);
    PipeTransport* peer() const { return peer_; }

    void open(const Endpoint& endpoint) override;
    using Transport::open;
    void write(const QByteArray& bytes) override;
    // Ends both sides: this one silently, the peer with disconnected("closed by peer") after every
    // byte written before (also when this end is deleted right after).
    void close() override;
    // Written and not yet taken by the other end.
    qint64 pendingBytes() const override { return *inFlight_; }

    // Applies to what this end sends (and to its own connect/fail signals).
    void setSynchronous(bool on) { synchronous_ = on; }
    bool isSynchronous() const { return synchronous_; }
    // Deliver written bytes in pieces of at most n bytes (0 = as written).
    void setMaxPieceSize(int n) { maxPiece_ = n; }
    // The next open() fails with this reason.
    void refuseNextOpen(const QString& reason) { refuseReason_ = reason; }
    // Ends the link as a network loss: both ends emit disconnected(reason).
    void breakLink(const QString& reason);

    Endpoint lastEndpoint() const { return endpoint_; }
    quint64 bytesWritten() const { return written_; }
    quint64 bytesDelivered() const { return delivered_; }

private:
    // Runs fn now (synchronous) or from the event loop, dropped if `target` is gone by then.
    void post(QObject* target, std::function<void()> fn);
    void becomeConnected();
    void receive(const QByteArray& bytes);
    void remoteEnded(const QString& reason);

    QPointer<PipeTransport> peer_;
    Endpoint endpoint_;
    QString refuseReason_;
    bool synchronous_ = false;
    int maxPiece_ = 0;
    quint64 written_ = 0;
    quint64 delivered_ = 0;
    // Shared with the deliveries under way, which may outlive this end.
    std::shared_ptr<qint64> inFlight_;
};

} // namespace rtmp
