#pragma once
// An ordered list of Participant records for a list control: one row per record, in the order they were
// added. The participants screen keeps two (the hosts and everybody else) and refills them on every
// change of the meeting's list.

#include "model/domain/Participant.h"

#include <QAbstractListModel>
#include <QList>
#include <QtQml/qqmlregistration.h>

class ParticipantCollection : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the participants screen")
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    enum Role { ParticipantRole = Qt::UserRole + 1, NameRole, UidRole, MeetingModeRole };

    explicit ParticipantCollection(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const { return int(items_.size()); }
    const QList<Participant>& items() const { return items_; }
    Participant at(int row) const { return items_.value(row); }
    // Adds at the end.
    void addItem(const Participant& participant);
    void removeAll();

signals:
    void countChanged();

private:
    QList<Participant> items_;
};
