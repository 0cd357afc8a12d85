#pragma once
// One joined meeting: the connection to its media server with the walk over protocols, ports and
// delays, the liveness watch and the rejoin without end, the participant list kept in step with the
// server's "participantList" shared object, the question lists and the chat-blocked flag, and getters
// over the meeting's parameters.
//
// Connection settings: the protocols, ports and connectionDelays lists are used together by position.
// When they are missing, of unequal length or hold a delay that is not a positive number, the problem is
// logged and the walk goes on with what can be used: as many attempts as the longest list, a missing
// protocol taken as "rtmp", a missing port as the protocol's usual port and an unusable delay as
// kFallbackDelayMs. So a broken setting never makes a zero-period loop and never stops the meeting from
// trying.

#include "model/domain/Participant.h"
#include "rtmp/client/MediaConnection.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QSharedPointer>
#include <QStringList>
#include <QVariantList>
#include <optional>

namespace platform {
class Timer;
}
namespace rtmp {
class RemoteSharedObject;
}

class NetConnectionClient;
class Question;

class Meeting : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString currentProtocol READ currentProtocol NOTIFY currentProtocolChanged)
    Q_PROPERTY(QString currentPort READ currentPort NOTIFY currentPortChanged)
    Q_PROPERTY(bool isChatBlocked READ isChatBlocked WRITE setIsChatBlocked NOTIFY isChatBlockedChanged)
    Q_PROPERTY(QVariantList participants READ participantsVariant NOTIFY participantsChanged)
public:
    static constexpr int kCountdownMs = 1000;
    static constexpr int kLivenessMs = 20000;
    static constexpr int kFallbackDelayMs = 5000;

    // Reads the parameters and starts connecting at once.
    explicit Meeting(QObject* parent = nullptr);
    ~Meeting() override;

    // Ends the connection; a destroyed meeting makes no further attempt and raises no further event.
    void destroy();
    bool isDestroyed() const { return destroyed_; }
    void resetConnectionsParameters();

    QString rtmpURL() const;
    rtmp::MediaConnection* netConnection() const { return netConnection_; }
    NetConnectionClient* netConnectionClient() const { return client_; }
    QString currentProtocol() const { return currentProtocol_; }
    QString currentPort() const { return currentPort_; }
    bool isChatBlocked() const { return isChatBlocked_; }
    void setIsChatBlocked(bool blocked);
    bool isLost() const { return lost_; }
    QString getMode() const { return mode_; }

    // None until the first list arrives (and again after destroy).
    const std::optional<QList<Participant>>& participants() const { return participants_; }
    void setParticipants(const std::optional<QList<Participant>>& participants);
    QVariantList participantsVariant() const;
    void updateParticipants(const QVariantList& entries);

    const QList<Question*>& questions() const { return questions_; }
    const QList<Question*>& localQuestions() const { return localQuestions_; }
    void initQuestionsList(const QVariantList& entries);
    void updateQuestionsList(const QVariantList& entries);
    void deleteLocalQuestion(const QString& guid);

    void onConnectionEstablished();
    void onConnectionFound();

    // Getters over the parameter set, read at the moment of the call.
    QString userPin() const;
    QString moderatorPin() const;
    QString hostId() const;
    QString getSignInURL() const;
    QString getMeetingID() const;
    QString getMeetingName() const;
    QString getDialInNumber() const;
    QString getSkypeUser() const;
    QString getMeetingDate() const;
    QString getDialInPin() const;
    QString getAttendeeName() const;
    QString getAttendeeEmail() const;
    QString getShareInstructionsImage() const;
    bool getParticipantListVisible() const;
    bool getWebcamAudioVisible() const;
    QString getLinkUrl() const;
    QString getLinkText() const;

    // Number of connection-timer ticks since creation.
    int connectionTicks() const { return ticks_; }
    bool isWalking() const;

signals:
    void currentProtocolChanged();
    void currentPortChanged();
    void isChatBlockedChanged();
    void participantsChanged();
    void questionsChanged();
    void localQuestionsChanged();
    void netConnectionChanged();

private:
    struct Attempt {
        QString protocol;
        QString port;
        int delayMs;
    };

    void loadLists();
    void setCurrent(const QString& protocol, const QString& port);
    void makeAttempt();
    void onConnectionTick();
    void onCountdownTick();
    void onLivenessTimeout();
    void onPing();
    void onStatus(const QVariantMap& info);
    void announceLoss();
    void stopWalk();
    void subscribeParticipantList();
    void dropParticipantList();
    void onParticipantListSync(const QVariantList& changes);
    QList<Question*> buildQuestions(const QVariantList& entries);
    void collectQuestions();

    QString host_;
    QString directory_;
    QString mode_;
    QList<Attempt> attempts_; // entries not yet tried in this walk
    QString currentProtocol_;
    QString currentPort_;
    int periodMs_ = kFallbackDelayMs;
    int ticks_ = 0;
    bool lost_ = false;
    bool destroyed_ = false;
    bool isChatBlocked_ = false;
    bool firstSyncSeen_ = false;

    QPointer<rtmp::MediaConnection> netConnection_;
    NetConnectionClient* client_ = nullptr;
    platform::Timer* connectionTimer_ = nullptr;
    platform::Timer* countdownTimer_ = nullptr;
    platform::Timer* livenessTimer_ = nullptr;
    QSharedPointer<rtmp::RemoteSharedObject> participantList_;

    std::optional<QList<Participant>> participants_;
    QList<Question*> questions_;
    QList<Question*> localQuestions_;
};
