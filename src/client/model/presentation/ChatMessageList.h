#pragma once
// The chat as the chat screen shows it: an ordered list of ChatMessage, oldest first, that reports its
// own changes as a Qt list model. Appends and removals are row insertions and removals; a change of an
// entry's participantName, content or clientBlocked is a dataChanged of that row.
//
// The list owns its entries. A removed entry is handed back and deleted later (it stays valid until
// control returns to the event loop).

#include "model/domain/ChatMessage.h"

#include <QAbstractListModel>
#include <QHash>
#include <QList>
#include <QVariant>

class ChatMessageList : public QAbstractListModel {
    Q_OBJECT
    Q_PROPERTY(int length READ length NOTIFY lengthChanged)
public:
    enum Role {
        ChatIdRole = Qt::UserRole + 1,
        ParticipantNameRole,
        ContentRole,
        ClientIdRole,
        ClientMeetingModeRole,
        ClientBlockedRole,
        MessageRole, // the ChatMessage itself
    };
    Q_ENUM(Role)

    explicit ChatMessageList(QObject* parent = nullptr);
    ~ChatMessageList() override;

    int length() const { return int(items_.size()); }
    ChatMessage* at(int index) const;

    // Appends `message` at the end and takes it over. False (nothing done) for none, or for an entry
    // that already belongs to a list.
    bool addItem(ChatMessage* message);
    // The entry at the index as a QObject*, or an invalid value out of range.
    Q_INVOKABLE QVariant getItemAt(int index) const;
    // Takes the entry at the index out and yields it (invalid out of range).
    Q_INVOKABLE QVariant removeItemAt(int index);
    // Removes and deletes every entry.
    void removeAll();

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void lengthChanged();

private:
    void entryChanged(ChatMessage* message, const QList<int>& roles);
    int rowOf(const ChatMessage* message) const;

    QList<ChatMessage*> items_;
    // row of each entry; rebuilt when a removal in the middle made it stale
    mutable QHash<const ChatMessage*, int> rows_;
    mutable bool rowsStale_ = false;
};
