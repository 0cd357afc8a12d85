#include "model/presentation/ChatViewPresentationModel.h"

#include "control/EventBus.h"
#include "control/event/ChatBlockClientEvent.h"
#include "control/event/ChatEvent.h"
#include "control/event/ConnectionEvent.h"
#include "model/StreamViewerModelLocator.h"
#include "model/domain/Meeting.h"
#include "model/domain/MeetingMode.h"
#include "net/NetConnectionClient.h"
#include "rtmp/client/MediaConnection.h"
#include "utilities/ListUtilities.h"
#include "utilities/TextForm.h"
#include "utilities/logging/SimpleLogger.h"

#include <QSet>
#include <QUuid>

namespace {

// A field of a chat object as text; none stays none.
QString textOf(const QVariant& value) {
    return TextForm::isNone(value) ? QString() : TextForm::of(value);
}

QString freshChatId() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

QVariant field(const QVariant& object, const char* name) {
    return object.toMap().value(QString::fromLatin1(name));
}

} // namespace

ChatViewPresentationModel::ChatViewPresentationModel(ConstructionKey key, QObject* parent)
    : AbstractPresentationModel(key, parent), chatList_(new ChatMessageList(this)) {}

ChatViewPresentationModel::~ChatViewPresentationModel() {
    EventBus::getInstance().unsubscribeAll(this);
}

void ChatViewPresentationModel::initialize() {
    EventBus& bus = eventBus();
    bus.subscribe(ConnectionEvent::CLIENT_ID_SET, this,
                  [this](AbstractCorvaniEvent&) { clientIdSetHandler(); });
    bus.subscribeAs<ChatEvent>(ChatEvent::RECEIVE_CHAT_MESSAGE, this,
                               [this](ChatEvent& e) { receiveChat(e); });
    bus.subscribeAs<ChatEvent>(ChatEvent::RECEIVE_CHAT_HISTORY, this,
                               [this](ChatEvent& e) { receiveChatHistoryHandler(e); });
    bus.subscribeAs<ChatEvent>(ChatEvent::REMOVE_CHAT_MESSAGE, this,
                               [this](ChatEvent& e) { removeChatMessageHandler(e); });
    bus.subscribeAs<ChatEvent>(ChatEvent::DELETE_CHAT_MESSAGE, this,
                               [this](ChatEvent& e) { deleteChatMessage(e); });
    bus.subscribeAs<ChatEvent>(ChatEvent::BLOCK_USER, this, [this](ChatEvent& e) { blockUserHandler(e); });
    bus.subscribeAs<ChatEvent>(ChatEvent::UNBLOCK_USER, this,
                               [this](ChatEvent& e) { unblockUserHandler(e); });
    bus.subscribeAs<ChatBlockClientEvent>(ChatBlockClientEvent::BLOCK_CLIENT_CHANGED, this,
                                          [this](ChatBlockClientEvent& e) { chatBlockEventHandler(e); });
    // the locator makes the meeting first, so this is always the model's own meeting
    meeting_ = StreamViewerModelLocator::getCurrentMeeting();
    connection_ = meeting_ ? meeting_->netConnection() : nullptr;
}

void ChatViewPresentationModel::destroy() {
    eventBus().unsubscribeAll(this);
}

QVariant ChatViewPresentationModel::ownClientId() const {
    auto* client = connection_ ? qobject_cast<NetConnectionClient*>(connection_->client()) : nullptr;
    if (!client || !client->hasClientId()) return QVariant();
    return client->clientId();
}

void ChatViewPresentationModel::append(ChatMessage* message) {
    chatList_->addItem(message);
}

void ChatViewPresentationModel::call(const QString& method, const QVariantList& arguments) {
    if (connection_) connection_->call(method, arguments);
}

// ---- posting ----

bool ChatViewPresentationModel::sendChatMessage(const QString& text) {
    const QVariant clientId = ownClientId();
    auto* message = new ChatMessage();
    message->setChatId(freshChatId());
    message->setContent(text);
    message->setParticipantName(meeting_ ? meeting_->getAttendeeName() : QString());
    message->setClientId(textOf(clientId));
    message->setClientMeetingMode(meeting_ ? meeting_->getMode() : QString());
    if (meeting_ && meeting_->isChatBlocked()) {
        delete message;
        return false;
    }
    localChatStore_.insert(message->chatId(), true);
    const QVariantList arguments{message->chatId(), message->content(), message->participantName(), clientId,
                                 message->clientMeetingMode()};
    append(message);
    call(QStringLiteral("createChatMessage"), arguments);
    return true;
}

// ---- from the server ----

void ChatViewPresentationModel::clientIdSetHandler() {
    call(QStringLiteral("getChatHistory"), QVariantList{ownClientId()});
}

void ChatViewPresentationModel::receiveChat(ChatEvent& event) {
    const QString chatId = textOf(field(event.chatObj, "chatId"));
    // the server's echo of a message this client already shows
    if (!chatId.isNull() && localChatStore_.contains(chatId)) return;
    addChatObject(event.chatObj);
}

void ChatViewPresentationModel::receiveChatHistoryHandler(ChatEvent& event) {
    if (event.chatObj.metaType().id() != QMetaType::QVariantList) {
        SimpleLogger::log(QStringLiteral("chat history that is not a list dropped"));
        return;
    }
    const QVariantList history = event.chatObj.toList();
    // After a rejoin the server sends the whole history again: a line already shown is not shown twice.
    QSet<QString> shown;
    for (int i = 0; i < chatList_->length(); ++i)
        if (const ChatMessage* m = chatList_->at(i); m && !m->chatId().isEmpty()) shown.insert(m->chatId());
    const ListUtilities::Retrieval itemAt = ListUtilities::getItemRetrievalFunction(QVariant(history));
    for (int i = 0; i < history.size(); ++i) {
        const QVariant entry = itemAt(i);
        const QString chatId = textOf(field(entry, "chatId"));
        if (!chatId.isEmpty() && shown.contains(chatId)) continue;
        addChatObject(entry);
    }
}

void ChatViewPresentationModel::addChatObject(const QVariant& chatObject) {
    if (chatObject.metaType().id() != QMetaType::QVariantMap) {
        SimpleLogger::log(QStringLiteral("chat entry that is not an object dropped"));
        return;
    }
    const QVariantMap o = chatObject.toMap();
    auto* message = new ChatMessage();
    message->setChatId(textOf(o.value(QStringLiteral("chatId"))));
    message->setContent(textOf(o.value(QStringLiteral("content"))));
    message->setParticipantName(textOf(o.value(QStringLiteral("participantName"))));
    message->setClientId(textOf(o.value(QStringLiteral("clientId"))));
    message->setClientMeetingMode(textOf(o.value(QStringLiteral("clientMeetingMode"))));
    append(message);
}

void ChatViewPresentationModel::removeChatMessage(const QString& chatId) {
    QObject* list = chatList_;
    const ListUtilities::Retrieval itemAt = ListUtilities::getItemRetrievalFunction(list);
    const ListUtilities::Removal removeAt = ListUtilities::getItemRemovalFunction(list);
    // backwards, so that the rows still to visit keep their indices
    for (int i = chatList_->length() - 1; i >= 0; --i) {
        auto* m = qobject_cast<ChatMessage*>(itemAt(i).value<QObject*>());
        if (m && m->chatId() == chatId && m->chatId().isNull() == chatId.isNull()) removeAt(i);
    }
}

void ChatViewPresentationModel::removeChatMessageHandler(ChatEvent& event) {
    removeChatMessage(textOf(field(event.chatObj, "chatId")));
}

void ChatViewPresentationModel::deleteChatMessage(ChatEvent& event) {
    const QVariant chatId = field(event.chatObj, "chatId");
    call(QStringLiteral("deleteChatMessage"), QVariantList{chatId});
    removeChatMessage(textOf(chatId));
}

void ChatViewPresentationModel::setUserBlocked(const QString& clientId, bool blocked) {
    QObject* list = chatList_;
    const ListUtilities::Retrieval itemAt = ListUtilities::getItemRetrievalFunction(list);
    for (int i = 0; i < chatList_->length(); ++i) {
        auto* m = qobject_cast<ChatMessage*>(itemAt(i).value<QObject*>());
        if (m && m->clientId() == clientId && m->clientId().isNull() == clientId.isNull())
            m->setClientBlocked(blocked);
    }
}

void ChatViewPresentationModel::blockUserHandler(ChatEvent& event) {
    const QVariant clientId = field(event.chatObj, "clientId");
    setUserBlocked(textOf(clientId), true);
    call(QStringLiteral("blockClient"), QVariantList{clientId});
}

void ChatViewPresentationModel::unblockUserHandler(ChatEvent& event) {
    const QVariant clientId = field(event.chatObj, "clientId");
    setUserBlocked(textOf(clientId), false);
    call(QStringLiteral("unblockClient"), QVariantList{clientId});
}

void ChatViewPresentationModel::chatBlockEventHandler(ChatBlockClientEvent& event) {
    if (meeting_) meeting_->setIsChatBlocked(event.isBlocked);
    auto* notice = new ChatMessage();
    notice->setChatId(freshChatId());
    // the notice is this client's own line: in the user's language
    notice->setParticipantName(tr(qUtf8Printable(NOTICE_SENDER)));
    notice->setClientId(textOf(ownClientId()));
    notice->setClientMeetingMode(MeetingMode::BLOCKED);
    notice->setContent(tr(qUtf8Printable(event.isBlocked ? BLOCKED_NOTICE : UNBLOCKED_NOTICE)));
    localChatStore_.insert(notice->chatId(), true);
    append(notice);
}

// ---- replacing the list ----

void ChatViewPresentationModel::setChatList(ChatMessageList* list) {
    if (list == chatList_) return;
    if (!list) {
        SimpleLogger::log(QStringLiteral("chatList: none refused"));
        return;
    }
    ChatMessageList* old = chatList_;
    chatList_ = list;
    if (!list->parent()) list->setParent(this);
    ChatEvent(ChatEvent::CHAT_LIST_CHANGE).dispatch();
    if (hasEventListener(PropertyChangeEvent::PROPERTY_CHANGE)) {
        PropertyChangeEvent change(QStringLiteral("chatList"), QVariant::fromValue<QObject*>(old),
                                   QVariant::fromValue<QObject*>(list), this);
        dispatchEvent(change);
    }
    emit chatListChanged();
    if (old && old->parent() == this) old->deleteLater();
}
