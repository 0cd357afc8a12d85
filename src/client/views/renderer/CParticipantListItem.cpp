#include "views/renderer/CParticipantListItem.h"

#include "Main.h"
#include "component/profile/CProfileImage.h"
#include "model/domain/MeetingMode.h"
#include "utilities/ParametersManager.h"

CParticipantListItem::CParticipantListItem(QQuickItem* parent) : QQuickItem(parent) {}

QVariant CParticipantListItem::participant() const {
    return participant_ ? QVariant::fromValue(*participant_) : QVariant();
}

QString CParticipantListItem::rowName(const Participant& participant) {
    const QString name = participant.getName();
    return name.isEmpty() ? tr(qUtf8Printable(NO_NAME)) : name;
}

bool CParticipantListItem::isHost(const Participant& participant) {
    return participant.meetingMode == MeetingMode::HOST;
}

double CParticipantListItem::rowHeight() const {
    return Main::getInstance()->convertToApplicationDPI(kRowHeight);
}

double CParticipantListItem::pictureWidth() const {
    return Main::getInstance()->convertToApplicationDPI(kPictureWidth);
}

void CParticipantListItem::setParticipant(const QVariant& value) {
    if (!value.isValid() || value.metaType() != QMetaType::fromType<Participant>()) return;
    const Participant p = value.value<Participant>();
    if (participant_ && *participant_ == p) return;
    participant_ = p;
    nameText_ = rowName(p);
    applyPhoto();
    emit participantChanged();
}

void CParticipantListItem::setProfileImage(CProfileImage* image) {
    if (image == profileImage_) return;
    profileImage_ = image;
    emit profileImageChanged();
    applyPhoto();
}

void CParticipantListItem::applyPhoto() {
    // every host row shows the meeting host's photo; other rows keep the placeholder
    if (!participant_ || !profileImage_ || !isHost(*participant_)) return;
    const QString url = ParametersManager::getString(ParameterEnum::meetingHostPhotoURL);
    if (!url.isEmpty()) profileImage_->setImage(url);
}
