#pragma once
// A byte pipe to an RTMP peer. The chunk layer sits on top unchanged whatever carries the bytes: TCP,
// TLS, an HTTP tunnel, or an in-memory pipe in tests.
//
// Life: open() -> connected() or failed(reason). Once connected, bytesReceived() as data comes in and
// disconnected(reason) once when the peer or the network ends it. close() ends it from our side and
// emits nothing. write() before connected() or after the end is dropped.
//
// Last words: close() still delivers everything written before it, within closeTimeout(); deleting
// the transport right after close() (or instead of it) does not lose those bytes - whatever carries
// them outlives the transport for that long. pendingBytes() tells how much is written and not yet
// handed to the network (a slow or stalled peer shows here).

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QSslCertificate>
#include <QString>

namespace rtmp {

struct Endpoint {
    QString scheme = QStringLiteral("rtmp"); // rtmp, rtmps, rtmpt, rtmpts
    QString host;
    quint16 port = 0;
    QString path; // tunnel transports only
    // TLS: trust anchors on top of the system ones (the client's --ca-file). Verification stays on.
    QList<QSslCertificate> caCertificates;

    bool isTls() const { return scheme == QLatin1String("rtmps") || scheme == QLatin1String("rtmpts"); }
    bool isTunnel() const { return scheme == QLatin1String("rtmpt") || scheme == QLatin1String("rtmpts"); }
    // The usual port for the scheme: 1935 for rtmp, 443 for rtmps and rtmpts, 80 for rtmpt.
    static quint16 defaultPort(const QString& scheme);
};

class Transport : public QObject {
    Q_OBJECT
public:
    enum class State { Idle, Connecting, Connected, Closed };

    explicit Transport(QObject* parent = nullptr) : QObject(parent) {}
    ~Transport() override = default;

    virtual void open(const Endpoint& endpoint) = 0;
    void open(const QString& host, quint16 port) {
        Endpoint e;
        e.host = host;
        e.port = port;
        open(e);
    }
    virtual void write(const QByteArray& bytes) = 0;
    // Two buffers one after the other (a message's own header and its shared chunks): a transport that
    // can send them together does, so they make one segment on the wire instead of two.
    virtual void writePair(const QByteArray& first, const QByteArray& second) {
        write(first);
        write(second);
    }
    virtual void close() = 0;
    // Bytes written and not yet on their way to the peer.
    virtual qint64 pendingBytes() const { return 0; }
    // How long a close may take to deliver what is queued before the rest is dropped.
    void setCloseTimeout(int ms) { closeTimeoutMs_ = ms; }
    int closeTimeout() const { return closeTimeoutMs_; }

    State state() const { return state_; }
    bool isConnected() const { return state_ == State::Connected; }
    // A short description of the peer for logs ("host:port").
    virtual QString peerName() const { return peerName_; }

signals:
    void connected();
    void bytesReceived(const QByteArray& bytes);
    void disconnected(const QString& reason);
    void failed(const QString& reason);

protected:
    void setState(State s) { state_ = s; }
    void setPeerName(const QString& name) { peerName_ = name; }

private:
    State state_ = State::Idle;
    QString peerName_;
    int closeTimeoutMs_ = 5000;
};

} // namespace rtmp
