#pragma once
// Chat traffic between the server callback client, the chat model and the screens.

#include "control/event/AbstractCorvaniEvent.h"

class ChatEvent : public AbstractCorvaniEvent {
public:
    static inline const QString RECEIVE_CHAT_MESSAGE =
        QStringLiteral("com.corvani.control.event.ChatEvent.ReceiveChatMessage");
    static inline const QString DELETE_CHAT_MESSAGE =
        QStringLiteral("com.corvani.control.event.ChatEvent.DeleteChatMessage");
    static inline const QString REMOVE_CHAT_MESSAGE =
        QStringLiteral("com.corvani.control.event.ChatEvent.RemoveChatMessage");
    static inline const QString BLOCK_USER = QStringLiteral("com.corvani.control.event.ChatEvent.BlockUser");
    static inline const QString UNBLOCK_USER =
        QStringLiteral("com.corvani.control.event.ChatEvent.UnblockUser");
    static inline const QString RECEIVE_CHAT_HISTORY =
        QStringLiteral("com.corvani.control.event.ChatEvent.ReceiveChatHistory");
    static inline const QString CHAT_LIST_CHANGE =
        QStringLiteral("com.corvani.control.event.ChatEvent.ChatListChange");

    explicit ChatEvent(const QString& type, bool bubbles = false, bool cancelable = false,
                       const QVariant& chatObj = QVariant())
        : AbstractCorvaniEvent(type, bubbles, cancelable), chatObj(chatObj) {}

    std::unique_ptr<AbstractCorvaniEvent> clone() const override {
        return std::unique_ptr<AbstractCorvaniEvent>(new ChatEvent(*this));
    }

    const QVariant& getChatObj() const { return chatObj; }

    // A chat object or a list of chat objects, as received from the server.
    QVariant chatObj;

protected:
    ChatEvent(const ChatEvent&) = default;
};
