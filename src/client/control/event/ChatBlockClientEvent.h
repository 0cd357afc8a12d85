#pragma once
// The host blocked or unblocked this client's chat.

#include "control/event/AbstractCorvaniEvent.h"

class ChatBlockClientEvent : public AbstractCorvaniEvent {
public:
    static inline const QString BLOCK_CLIENT_CHANGED =
        QStringLiteral("com.corvani.control.event.ChatBlockClientEvent.BlockClientChanged");

    explicit ChatBlockClientEvent(const QString& type, bool bubbles = false, bool cancelable = false,
                                  bool isBlocked = false)
        : AbstractCorvaniEvent(type, bubbles, cancelable), isBlocked(isBlocked) {}

    std::unique_ptr<AbstractCorvaniEvent> clone() const override {
        return std::unique_ptr<AbstractCorvaniEvent>(new ChatBlockClientEvent(*this));
    }

    bool getIsBlocked() const { return isBlocked; }

    bool isBlocked;

protected:
    ChatBlockClientEvent(const ChatBlockClientEvent&) = default;
};
