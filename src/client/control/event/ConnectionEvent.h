#pragma once
// State of the media connection and of its streams. The countdown between connection attempts
// (NET_CONNECTION_TIMEOUT_INTERVAL) carries its text in data().

#include "control/event/AbstractCorvaniEvent.h"

class ConnectionEvent : public AbstractCorvaniEvent {
public:
    static inline const QString BANDWIDTH_DROP =
        QStringLiteral("com.parlivolib.control.event.ConnectionEvent.BandwidthDrop");
    static inline const QString BANDWIDTH_RESTORE =
        QStringLiteral("com.parlivolib.control.event.ConnectionEvent.BandwidthRestore");
    static inline const QString CLIENT_ID_SET =
        QStringLiteral("com.parlivolib.control.event.ConnectionEvent.ClientIdSet");
    static inline const QString NET_CONNECTION_CONNECTING =
        QStringLiteral("com.parlivolib.control.event.ConnectionEvent.NetConnectionConnecting");
    static inline const QString NET_CONNECTION_ESTABLISHED =
        QStringLiteral("com.parlivolib.control.event.ConnectionEvent.NetConnectionEstablished");
    static inline const QString NET_CONNECTION_FAIL =
        QStringLiteral("com.parlivolib.control.event.ConnectionEvent.NetConnectionFail");
    static inline const QString NET_CONNECTION_FOUND =
        QStringLiteral("com.parlivolib.control.event.ConnectionEvent.NetConnectionFound");
    static inline const QString NET_CONNECTION_LOST =
        QStringLiteral("com.parlivolib.control.event.ConnectionEvent.NetConnectionLost");
    static inline const QString NET_CONNECTION_TIMEOUT_INTERVAL =
        QStringLiteral("com.parlivolib.control.event.ConnectionEvent.NetConnectionTimeoutInterval");
    static inline const QString NETSTREAM_PLAY_PUBLISH_NOTIFY =
        QStringLiteral("com.parlivolib.control.event.ConnectionEvent.NetStreamPlayPublishNotify");
    static inline const QString NETSTREAM_PLAY_UNPUBLISH_NOTIFY =
        QStringLiteral("com.parlivolib.control.event.ConnectionEvent.NetStreamPlayUnpublishNotify");
    static inline const QString UNPUBLISH_DESKTOP_STREAM_EVENT =
        QStringLiteral("com.parlivolib.control.event.ConnectionEvent.Unpublish");
    static inline const QString UNPUBLISH_WEBCAM_STREAM_EVENT =
        QStringLiteral("com.parlivolib.control.event.ConnectionEvent.UnpublishWebCam");
    static inline const QString WEBCAM_RUNNING =
        QStringLiteral("com.parlivolib.control.event.ConnectionEvent.WebcamRunning");
    static inline const QString CLIENT_CONNECTIVITY_NOTIFY =
        QStringLiteral("com.parlivolib.control.event.ConnectionEvent.CLIENT_CONNECTIVITY_NOTIFY");

    explicit ConnectionEvent(const QString& type) : AbstractCorvaniEvent(type) {}

    std::unique_ptr<AbstractCorvaniEvent> clone() const override {
        return std::unique_ptr<AbstractCorvaniEvent>(new ConnectionEvent(*this));
    }

protected:
    ConnectionEvent(const ConnectionEvent&) = default;
};
