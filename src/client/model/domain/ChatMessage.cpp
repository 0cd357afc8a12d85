#include "model/domain/ChatMessage.h"

ChatMessage::ChatMessage(QObject* parent) : QObject(parent) {}

void ChatMessage::setParticipantName(const QString& value) {
    if (value == participantName_ && value.isNull() == participantName_.isNull()) return;
    participantName_ = value;
    emit participantNameChanged();
}

void ChatMessage::setContent(const QString& value) {
    if (value == content_ && value.isNull() == content_.isNull()) return;
    content_ = value;
    emit contentChanged();
}

void ChatMessage::setClientBlocked(bool value) {
    if (value == clientBlocked_) return;
    clientBlocked_ = value;
    emit clientBlockedChanged();
}
