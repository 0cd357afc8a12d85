#pragma once
// Status reports of connections and streams: maps with "code", "level" and "description" (plus what
// the server added), and the code texts the rest of the system compares against.

#include <QString>
#include <QVariantMap>

namespace rtmp {
namespace status {

inline constexpr char kConnectSuccess[] = "NetConnection.Connect.Success";
inline constexpr char kConnectFailed[] = "NetConnection.Connect.Failed";
inline constexpr char kConnectRejected[] = "NetConnection.Connect.Rejected";
inline constexpr char kConnectClosed[] = "NetConnection.Connect.Closed";
inline constexpr char kCallFailed[] = "NetConnection.Call.Failed";
inline constexpr char kConnectNetworkChange[] = "NetConnection.Connect.NetworkChange";

inline constexpr char kStreamFailed[] = "NetStream.Failed";
inline constexpr char kPlayStart[] = "NetStream.Play.Start";
inline constexpr char kPlayStop[] = "NetStream.Play.Stop";
inline constexpr char kPlayFailed[] = "NetStream.Play.Failed";
inline constexpr char kPlayStreamNotFound[] = "NetStream.Play.StreamNotFound";
inline constexpr char kPlayInsufficientBandwidth[] = "NetStream.Play.InsufficientBW";
inline constexpr char kBufferFull[] = "NetStream.Buffer.Full";
inline constexpr char kPlayPublishNotify[] = "NetStream.Play.PublishNotify";
inline constexpr char kPlayUnpublishNotify[] = "NetStream.Play.UnpublishNotify";
inline constexpr char kPublishStart[] = "NetStream.Publish.Start";
inline constexpr char kPublishBadName[] = "NetStream.Publish.BadName";
inline constexpr char kUnpublishSuccess[] = "NetStream.Unpublish.Success";

inline constexpr char kLevelStatus[] = "status";
inline constexpr char kLevelWarning[] = "warning";
inline constexpr char kLevelError[] = "error";

inline QVariantMap make(const QString& code, const QString& level, const QString& description = QString()) {
    return QVariantMap{{QStringLiteral("code"), code},
                       {QStringLiteral("level"), level},
                       {QStringLiteral("description"), description}};
}

inline QString code(const QVariantMap& info) {
    return info.value(QStringLiteral("code")).toString();
}
inline QString level(const QVariantMap& info) {
    return info.value(QStringLiteral("level")).toString();
}

} // namespace status
} // namespace rtmp
