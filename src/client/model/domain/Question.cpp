#include "model/domain/Question.h"

#include "platform/Clock.h"

Question::Question(QObject* parent) : QObject(parent) {}

void Question::setParticipantName(const QString& value) {
    if (value == participantName_ && value.isNull() == participantName_.isNull()) return;
    participantName_ = value;
    emit participantNameChanged();
}

void Question::setQuestion(const QString& value) {
    if (value == question_ && value.isNull() == question_.isNull()) return;
    question_ = value;
    emit questionChanged();
}

void Question::setDate(const QDateTime& value) {
    if (value == date_ && value.isValid() == date_.isValid()) return;
    date_ = value;
    emit dateChanged();
}

void Question::setGuid(const QString& value) {
    if (value == guid_ && value.isNull() == guid_.isNull()) return;
    guid_ = value;
    emit guidChanged();
}

QString Question::elapsedLabel(qint64 elapsedMs) {
    if (elapsedMs < 60000) return tr("Less than a minute ago");
    const qint64 minutes = elapsedMs / 60000;
    if (minutes <= 1) return tr("1 minute ago");
    return tr("%1 minutes ago").arg(minutes);
}

QString Question::getElapsedLabel() const {
    return elapsedLabel(date_.msecsTo(platform::Clock::instance().currentDateTime()));
}
