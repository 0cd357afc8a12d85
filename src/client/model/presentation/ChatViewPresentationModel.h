#pragma once
// The meeting's chat: one ordered list of ChatMessage, and the only place where the client issues the
// chat calls to the media server. It posts the user's messages (shown at once, before the server has
// seen them), asks for the history each time the server gives this client its identifier, takes in
// messages, history, removals and blocking from the server's calls, and appends the two notices that
// tell a blocked user what happened.
//
// One model per meeting, made by the model locator with the meeting it belongs to; destroy() ends its
// subscriptions. Remote calls go without a result handler and without checking the connection first:
// the local change made before the call stays whatever becomes of the call.

#include "model/presentation/AbstractPresentationModel.h"
#include "model/presentation/ChatMessageList.h"

#include <QHash>
#include <QPointer>
#include <QString>
#include <QVariant>

class ChatEvent;
class ChatBlockClientEvent;
class Meeting;
namespace rtmp {
class MediaConnection;
}

class ChatViewPresentationModel : public AbstractPresentationModel {
    Q_OBJECT
    Q_PROPERTY(ChatMessageList* chatList READ chatList WRITE setChatList NOTIFY chatListChanged)
public:
    static inline const QString BLOCKED_NOTICE =
        QStringLiteral(QT_TR_NOOP("Your messages have been blocked and will not be seen by the group."));
    static inline const QString UNBLOCKED_NOTICE =
        QStringLiteral(QT_TR_NOOP("You can now send messages to the group again."));
    static inline const QString NOTICE_SENDER = QStringLiteral(QT_TR_NOOP("Meeting Host"));

    ChatViewPresentationModel(ConstructionKey key, QObject* parent = nullptr);
    ~ChatViewPresentationModel() override;

    // Posts one message; false, with nothing stored, shown or sent, while the user's chat is blocked.
    Q_INVOKABLE bool sendChatMessage(const QString& text);

    ChatMessageList* chatList() const { return chatList_; }
    // Replaces the list. The same list again, or none, changes nothing. A list without a parent is
    // taken over; a replaced list the model owned is deleted later.
    void setChatList(ChatMessageList* list);

    // Ends the subscriptions; the list and the store stay as they are.
    Q_INVOKABLE void destroy();

    rtmp::MediaConnection* connection() const { return connection_; }
    const QHash<QString, bool>& localChatStore() const { return localChatStore_; }

signals:
    void chatListChanged();

protected:
    void initialize() override;

    virtual void removeChatMessage(const QString& chatId);
    virtual void deleteChatMessage(ChatEvent& event);
    virtual void removeChatMessageHandler(ChatEvent& event);
    virtual void blockUserHandler(ChatEvent& event);
    virtual void unblockUserHandler(ChatEvent& event);
    virtual void setUserBlocked(const QString& clientId, bool blocked);
    virtual void chatBlockEventHandler(ChatBlockClientEvent& event);
    virtual void receiveChatHistoryHandler(ChatEvent& event);
    virtual void addChatObject(const QVariant& chatObject);

    void clientIdSetHandler();
    void receiveChat(ChatEvent& event);

    // This client's identifier on the meeting connection, or none before the server assigned one.
    QVariant ownClientId() const;
    void append(ChatMessage* message);
    void call(const QString& method, const QVariantList& arguments);

    QPointer<rtmp::MediaConnection> connection_;
    QPointer<Meeting> meeting_;
    QHash<QString, bool> localChatStore_;

private:
    ChatMessageList* chatList_ = nullptr;
};
