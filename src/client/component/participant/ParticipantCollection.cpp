#include "component/participant/ParticipantCollection.h"

ParticipantCollection::ParticipantCollection(QObject* parent) : QAbstractListModel(parent) {}

int ParticipantCollection::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(items_.size());
}

QVariant ParticipantCollection::data(const QModelIndex& index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) return {};
    const Participant& p = items_.at(index.row());
    switch (role) {
    case ParticipantRole:
        return QVariant::fromValue(p);
    case Qt::DisplayRole:
    case NameRole:
        return p.getName();
    case UidRole:
        return p.uid;
    case MeetingModeRole:
        return p.meetingMode;
    default:
        return {};
    }
}

QHash<int, QByteArray> ParticipantCollection::roleNames() const {
    return {{ParticipantRole, "participant"},
            {NameRole, "name"},
            {UidRole, "uid"},
            {MeetingModeRole, "meetingMode"}};
}

void ParticipantCollection::addItem(const Participant& participant) {
    const int row = int(items_.size());
    beginInsertRows(QModelIndex(), row, row);
    items_.append(participant);
    endInsertRows();
    emit countChanged();
}

void ParticipantCollection::removeAll() {
    if (items_.isEmpty()) return;
    beginResetModel();
    items_.clear();
    endResetModel();
    emit countChanged();
}
