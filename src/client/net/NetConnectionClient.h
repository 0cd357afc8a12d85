#pragma once
// Receives the media server's calls on the meeting's connection. Each public Q_INVOKABLE method is a
// method the server may call, by its exact name; almost all turn the call into an application event on
// the EventBus. Methods that take "any number of arguments" take one QVariantList (the connection hands
// them all the arguments as the list).
//
// A call of a method not listed here is answered by the connection itself: logged, and an `_error` when
// the server asked for an answer; the meeting's connection carries on.

#include <QObject>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <limits>

class NetConnectionClient : public QObject {
    Q_OBJECT
public:
    explicit NetConnectionClient(QObject* parent = nullptr);

    // This client's identifier on the media server; empty until the server sets it.
    QString clientId() const { return clientId_; }
    bool hasClientId() const { return hasClientId_; }
    double lastBandwidth() const { return lastBandwidth_; }
    double lastBandwidthTime() const { return lastBandwidthTime_; }

    Q_INVOKABLE void setClientId(const QVariant& id);
    Q_INVOKABLE void onClientConnectivityCheck(const QVariantList& args);
    Q_INVOKABLE QVariant onBWCheck(const QVariantList& args);
    Q_INVOKABLE void onBWDone(const QVariantList& args);
    Q_INVOKABLE QVariantList _onbwdone(const QVariantList& args);
    Q_INVOKABLE void startDesktopStream(const QVariantList& args);
    Q_INVOKABLE void incomingDimensions(const QVariant& width, const QVariant& height);
    Q_INVOKABLE void onServerStateUpdate(const QVariantList& args);
    Q_INVOKABLE void unpublishme(const QVariantList& args);
    Q_INVOKABLE void unpublishcamera(const QVariantList& args);
    Q_INVOKABLE void webcamOn(const QVariantList& args);
    Q_INVOKABLE void activateConferenceAudio(const QVariantList& args);
    Q_INVOKABLE void shareAppConnected(const QVariantList& args);
    Q_INVOKABLE void shareAppDisconnected(const QVariantList& args);
    Q_INVOKABLE void sharingStarted(const QVariantList& args);
    Q_INVOKABLE void sharingStopped(const QVariantList& args);
    Q_INVOKABLE void permissionUpdated(const QVariant& permission);
    Q_INVOKABLE void resumeHostSharing(const QVariantList& args);
    Q_INVOKABLE void endMeeting(const QVariantList& args);
    Q_INVOKABLE void meetingFullRedirect(const QVariantList& args);
    Q_INVOKABLE void receiveChat(const QVariant& chatObject);
    Q_INVOKABLE void receiveChatHistory(const QVariant& chatObjects);
    Q_INVOKABLE void removeChat(const QVariant& chatObject);
    Q_INVOKABLE void setChatBlocked(const QVariant& blocked);
    Q_INVOKABLE void setHostMeterValue(const QVariant& value, const QVariant& percentVoting);
    Q_INVOKABLE void onParticipantListUpdate(const QVariant& entries);
    Q_INVOKABLE void msgFromSrvr(const QVariant& message);
    Q_INVOKABLE void onMetaData(const QVariant& metaData);

    // Accepted and ignored, so that such calls never fail.
    Q_INVOKABLE void close(const QVariantList& args);
    Q_INVOKABLE void setUserName(const QVariantList& args);
    Q_INVOKABLE void sendKeyFrameOnDemand(const QVariantList& args);
    Q_INVOKABLE void stopDesktopStream(const QVariantList& args);
    Q_INVOKABLE void onStateSOServerSideUpdate(const QVariantList& args);
    Q_INVOKABLE void startWebCamStream(const QVariantList& args);
    Q_INVOKABLE void stopWebCamStream(const QVariantList& args);

    // Whether a value counts as true: true, a non-zero number, a non-empty text.
    static bool isTruthy(const QVariant& value);

private:
    QString clientId_;
    bool hasClientId_ = false;
    double lastBandwidth_ = std::numeric_limits<double>::quiet_NaN();
    double lastBandwidthTime_ = std::numeric_limits<double>::quiet_NaN();
};
