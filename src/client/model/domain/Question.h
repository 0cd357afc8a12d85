#pragma once
// One question asked in the meeting; every field announces its changes.

#include <QDateTime>
#include <QObject>
#include <QString>

class Question : public QObject {
    Q_OBJECT
    Q_PROPERTY(
        QString participantName READ participantName WRITE setParticipantName NOTIFY participantNameChanged)
    Q_PROPERTY(QString question READ question WRITE setQuestion NOTIFY questionChanged)
    Q_PROPERTY(QDateTime date READ date WRITE setDate NOTIFY dateChanged)
    Q_PROPERTY(QString guid READ guid WRITE setGuid NOTIFY guidChanged)
public:
    explicit Question(QObject* parent = nullptr);

    QString participantName() const { return participantName_; }
    void setParticipantName(const QString& value);
    QString question() const { return question_; }
    void setQuestion(const QString& value);
    // When this client first saw the question.
    QDateTime date() const { return date_; }
    void setDate(const QDateTime& value);
    QString guid() const { return guid_; }
    void setGuid(const QString& value);

    // How long ago the question was first seen, on the platform clock: "Less than a minute ago",
    // "1 minute ago", "<m> minutes ago".
    Q_INVOKABLE QString getElapsedLabel() const;
    static QString elapsedLabel(qint64 elapsedMs);

signals:
    void participantNameChanged();
    void questionChanged();
    void dateChanged();
    void guidChanged();

private:
    QString participantName_;
    QString question_;
    QDateTime date_;
    QString guid_;
};
