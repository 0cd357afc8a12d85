#include "model/presentation/ChatMessageList.h"

ChatMessageList::ChatMessageList(QObject* parent) : QAbstractListModel(parent) {}

ChatMessageList::~ChatMessageList() {
    // the entries are children: they go with the list, and their signals must not reach it meanwhile
    for (ChatMessage* m : std::as_const(items_))
        QObject::disconnect(m, nullptr, this, nullptr);
}

ChatMessage* ChatMessageList::at(int index) const {
    return index >= 0 && index < items_.size() ? items_.at(index) : nullptr;
}

bool ChatMessageList::addItem(ChatMessage* message) {
    if (!message || qobject_cast<ChatMessageList*>(message->parent())) return false;
    const int row = int(items_.size());
    beginInsertRows(QModelIndex(), row, row);
    message->setParent(this);
    items_.append(message);
    if (!rowsStale_) rows_.insert(message, row);
    connect(message, &ChatMessage::participantNameChanged, this,
            [this, message] { entryChanged(message, {ParticipantNameRole}); });
    connect(message, &ChatMessage::contentChanged, this, [this, message] {
        entryChanged(message, {ContentRole, Qt::DisplayRole});
    });
    connect(message, &ChatMessage::clientBlockedChanged, this,
            [this, message] { entryChanged(message, {ClientBlockedRole}); });
    endInsertRows();
    emit lengthChanged();
    return true;
}

QVariant ChatMessageList::getItemAt(int index) const {
    ChatMessage* m = at(index);
    return m ? QVariant::fromValue<QObject*>(m) : QVariant();
}

QVariant ChatMessageList::removeItemAt(int index) {
    ChatMessage* m = at(index);
    if (!m) return {};
    beginRemoveRows(QModelIndex(), index, index);
    items_.removeAt(index);
    rows_.remove(m);
    if (index != items_.size()) rowsStale_ = true; // rows after it moved up
    disconnect(m, nullptr, this, nullptr);
    m->setParent(nullptr);
    m->deleteLater();
    endRemoveRows();
    emit lengthChanged();
    return QVariant::fromValue<QObject*>(m);
}

void ChatMessageList::removeAll() {
    if (items_.isEmpty()) return;
    beginResetModel();
    const QList<ChatMessage*> gone = std::exchange(items_, {});
    rows_.clear();
    rowsStale_ = false;
    for (ChatMessage* m : gone) {
        disconnect(m, nullptr, this, nullptr);
        m->setParent(nullptr);
        m->deleteLater();
    }
    endResetModel();
    emit lengthChanged();
}

int ChatMessageList::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(items_.size());
}

QVariant ChatMessageList::data(const QModelIndex& index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) return {};
    const ChatMessage* m = items_.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case ContentRole:
        return m->content();
    case ChatIdRole:
        return m->chatId();
    case ParticipantNameRole:
        return m->participantName();
    case ClientIdRole:
        return m->clientId();
    case ClientMeetingModeRole:
        return m->clientMeetingMode();
    case ClientBlockedRole:
        return m->clientBlocked();
    case MessageRole:
        return QVariant::fromValue<QObject*>(const_cast<ChatMessage*>(m));
    default:
        return {};
    }
}

QHash<int, QByteArray> ChatMessageList::roleNames() const {
    return {{ChatIdRole, "chatId"},
            {ParticipantNameRole, "participantName"},
            {ContentRole, "content"},
            {ClientIdRole, "clientId"},
            {ClientMeetingModeRole, "clientMeetingMode"},
            {ClientBlockedRole, "clientBlocked"},
            {MessageRole, "message"},
            {Qt::DisplayRole, "display"}};
}

int ChatMessageList::rowOf(const ChatMessage* message) const {
    if (rowsStale_) {
        rows_.clear();
        for (int i = 0; i < items_.size(); ++i)
            rows_.insert(items_.at(i), i);
        rowsStale_ = false;
    }
    return rows_.value(message, -1);
}

void ChatMessageList::entryChanged(ChatMessage* message, const QList<int>& roles) {
    const int row = rowOf(message);
    if (row < 0) return;
    const QModelIndex i = index(row, 0);
    emit dataChanged(i, i, roles);
}
