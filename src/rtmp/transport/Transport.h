#pragma once
// A byte pipe to an RTMP peer. The chunk layer sits on top unchanged whatever carries the bytes: TCP,
// TLS, an HTTP tunnel, or an in-memory pipe in tests.
//
// Life: open() -> connected() or failed(reason). Once connected, bytesReceived() as data comes in and
// disconnected(reason) once when the peer or the network ends it. close() ends it from our side and
// emits nothing. write() before connected() or after the end is dropped.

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
    void open(const QString& host, quint16 port)
    {
        Endpoint e;
        e.host = host;
        e.port = port;
        open(e);
    }
    virtual void write(const QByteArray& bytes) = 0;
    virtual void close() = 0;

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
};

} // namespace rtmp
