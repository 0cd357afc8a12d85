#pragma once
// What a remote shared object needs from the connection under it: send a shared object message, hear
// the ones that come in, know the encoding and when the connection ended. MediaConnectionChannel is
// the real one; tests put a channel of their own straight onto the server's registry.

#include "rtmp/amf/AmfCommand.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>

namespace rtmp {

class MediaConnection;
struct RtmpMessage;

class SharedObjectChannel : public QObject {
    Q_OBJECT
public:
    explicit SharedObjectChannel(QObject* parent = nullptr) : QObject(parent) {}
    ~SharedObjectChannel() override = default;

    // Whether messages can go out now.
    virtual bool isOpen() const = 0;
    // The encoding agreed on the current connection: type 19 goes out on Amf0, type 16 on Amf3.
    virtual AmfEncoding encoding() const = 0;
    // The address the connection was made to.
    virtual QString uri() const = 0;
    // Sends one body as message type 16 or 19 on message stream 0; false when it could not go.
    virtual bool send(quint8 messageType, const QByteArray& body) = 0;
    // Which session of the connection is current: an object used on one session is unknown to the
    // next. Channels without sessions of their own keep one for their whole life.
    virtual quint64 session() const { return 0; }

signals:
    // A shared object message (type 16 or 19) came in.
    void messageReceived(quint8 messageType, const QByteArray& body);
    // The connection ended; what comes after is a new session that knows nothing of our objects.
    void closed();
};

// The channel over a client MediaConnection: its messageReceived (types 16 and 19), sendMessage and
// status reports ("NetConnection.Connect.Closed" / "Failed" end the session).
class MediaConnectionChannel : public SharedObjectChannel {
    Q_OBJECT
public:
    explicit MediaConnectionChannel(MediaConnection* connection, QObject* parent = nullptr);
    ~MediaConnectionChannel() override;

    MediaConnection* connection() const;

    bool isOpen() const override;
    AmfEncoding encoding() const override;
    QString uri() const override;
    bool send(quint8 messageType, const QByteArray& body) override;
    quint64 session() const override;

private:
    void onMessage(const RtmpMessage& message);
    void onStatus(const QVariantMap& info);

    QPointer<MediaConnection> connection_;
};

} // namespace rtmp
