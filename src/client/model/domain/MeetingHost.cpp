#include "model/domain/MeetingHost.h"

#include "utilities/ParametersManager.h"

MeetingHost::MeetingHost(QObject* parent) : QObject(parent) {}

QString MeetingHost::getMeetingHostPhotoURL() const {
    return ParametersManager::getString(ParameterEnum::meetingHostPhotoURL, DEFAULT_HOST_PHOTO_URL);
}

QString MeetingHost::getMeetingHostLogoURL() const {
    return ParametersManager::getString(ParameterEnum::meetingHostLogoURL, DEFAULT_HOST_LOGO_URL);
}

QString MeetingHost::getMeetingHostName() const {
    return ParametersManager::getString(ParameterEnum::meetingHostName);
}

QString MeetingHost::getMeetingHostTitle() const {
    return ParametersManager::getString(ParameterEnum::meetingHostTitle);
}
