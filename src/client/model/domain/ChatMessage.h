#pragma once
// One chat entry. participantName, content and clientBlocked announce their changes (the list that shows
// the entry updates it); the identifiers and the sender's role do not change once the entry is shown.

#include <QObject>
#include <QString>

class ChatMessage : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString chatId READ chatId WRITE setChatId)
    Q_PROPERTY(
        QString participantName READ participantName WRITE setParticipantName NOTIFY participantNameChanged)
    Q_PROPERTY(QString content READ content WRITE setContent NOTIFY contentChanged)
    Q_PROPERTY(QString clientId READ clientId WRITE setClientId)
    Q_PROPERTY(QString clientMeetingMode READ clientMeetingMode WRITE setClientMeetingMode)
    Q_PROPERTY(bool clientBlocked READ clientBlocked WRITE setClientBlocked NOTIFY clientBlockedChanged)
public:
    explicit ChatMessage(QObject* parent = nullptr);

    // Texts start as none (a null QString).
    QString chatId() const { return chatId_; }
    void setChatId(const QString& value) { chatId_ = value; }
    QString participantName() const { return participantName_; }
    void setParticipantName(const QString& value);
    QString content() const { return content_; }
    void setContent(const QString& value);
    QString clientId() const { return clientId_; }
    void setClientId(const QString& value) { clientId_ = value; }
    // A MeetingMode text.
    QString clientMeetingMode() const { return clientMeetingMode_; }
    void setClientMeetingMode(const QString& value) { clientMeetingMode_ = value; }
    bool clientBlocked() const { return clientBlocked_; }
    void setClientBlocked(bool value);

signals:
    void participantNameChanged();
    void contentChanged();
    void clientBlockedChanged();

private:
    QString chatId_;
    QString participantName_;
    QString content_;
    QString clientId_;
    QString clientMeetingMode_;
    bool clientBlocked_ = false;
};
