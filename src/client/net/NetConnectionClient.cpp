#include "net/NetConnectionClient.h"

#include "control/event/ChatBlockClientEvent.h"
#include "control/event/ChatEvent.h"
#include "control/event/ConnectionEvent.h"
#include "control/event/EndMeetingEvent.h"
#include "control/event/MeetMeterEvent.h"
#include "control/event/ParticipantEvent.h"
#include "control/event/PermissionChangeEvent.h"
#include "control/event/SetVideoDimensionsFromServerEvent.h"
#include "control/event/StartDesktopNetStreamVideoEvent.h"
#include "control/event/ViewEvent.h"
#include "enum/ParameterEnum.h"
#include "model/StreamViewerModelLocator.h"
#include "model/domain/Meeting.h"
#include "model/domain/MeetingMode.h"
#include "platform/Browser.h"
#include "platform/Clock.h"
#include "utilities/ParametersManager.h"
#include "utilities/TextForm.h"
#include "utilities/logging/SimpleLogger.h"

#include <cmath>

namespace {

double toNumber(const QVariant& v) {
    if (!v.isValid() || v.isNull()) return std::nan("");
    bool ok = false;
    const double d = v.toDouble(&ok);
    if (ok) return d;
    // a text such as " 512 " counts like the number it spells
    const double t = v.toString().trimmed().toDouble(&ok);
    return ok ? t : std::nan("");
}

} // namespace

NetConnectionClient::NetConnectionClient(QObject* parent) : QObject(parent) {}

bool NetConnectionClient::isTruthy(const QVariant& value) {
    if (!value.isValid() || value.isNull()) return false;
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool();
    case QMetaType::QString:
        return !value.toString().isEmpty();
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float: {
        const double d = value.toDouble();
        return d != 0 && !std::isnan(d);
    }
    default:
        return true; // objects and lists are present values
    }
}

void NetConnectionClient::setClientId(const QVariant& id) {
    // An identifier may come as a number: its plain decimal text, never an exponent form.
    clientId_ = TextForm::isNone(id) ? QString() : TextForm::of(id);
    hasClientId_ = true;
    ConnectionEvent(ConnectionEvent::CLIENT_ID_SET).dispatch();
}

void NetConnectionClient::onClientConnectivityCheck(const QVariantList&) {
    ConnectionEvent(ConnectionEvent::CLIENT_CONNECTIVITY_NOTIFY).dispatch();
}

QVariant NetConnectionClient::onBWCheck(const QVariantList&) {
    return 0;
}

void NetConnectionClient::onBWDone(const QVariantList& args) {
    double figure = -1;
    if (!args.isEmpty()) {
        figure = toNumber(args.first());
        if (figure == 0 || std::isnan(figure))
            figure = args.size() > 1 ? toNumber(args.last()) : std::nan("");
    }
    if (figure > 0) {
        lastBandwidthTime_ = double(platform::Clock::instance().currentDateTime().toMSecsSinceEpoch());
        lastBandwidth_ = figure;
    }
}

QVariantList NetConnectionClient::_onbwdone(const QVariantList& args) {
    return args;
}

void NetConnectionClient::startDesktopStream(const QVariantList&) {
    StartDesktopNetStreamVideoEvent().dispatch();
}

void NetConnectionClient::incomingDimensions(const QVariant& width, const QVariant& height) {
    SetVideoDimensionsFromServerEvent(
        QVariantMap{{QStringLiteral("width"), width}, {QStringLiteral("height"), height}})
        .dispatch();
}

void NetConnectionClient::onServerStateUpdate(const QVariantList& args) {
    const QVariant state = args.value(0);
    SimpleLogger::log(state);
    if (!state.isValid() || state.isNull()) return;
    const QVariantMap flags = state.toMap();
    if (isTruthy(flags.value(QStringLiteral("desktopOn")))) {
        StartDesktopNetStreamVideoEvent().dispatch();
        SetVideoDimensionsFromServerEvent(flags).dispatch();
    }
    if (isTruthy(flags.value(QStringLiteral("webCamOn"))))
        ConnectionEvent(ConnectionEvent::WEBCAM_RUNNING).dispatch();
    if (isTruthy(flags.value(QStringLiteral("currentlyRecording"))))
        ViewEvent(ViewEvent::SHOW_RECORDING_STATE).dispatch();
    if (isTruthy(flags.value(QStringLiteral("conferenceLineMuted"))))
        ViewEvent(ViewEvent::SHOW_MUTE_STATE).dispatch();
    if (isTruthy(flags.value(QStringLiteral("conferenceLineLocked"))))
        ViewEvent(ViewEvent::SHOW_LOCK_STATE).dispatch();
}

void NetConnectionClient::unpublishme(const QVariantList&) {
    ConnectionEvent(ConnectionEvent::UNPUBLISH_DESKTOP_STREAM_EVENT).dispatch();
}

void NetConnectionClient::unpublishcamera(const QVariantList&) {
    ConnectionEvent(ConnectionEvent::UNPUBLISH_WEBCAM_STREAM_EVENT).dispatch();
}

void NetConnectionClient::webcamOn(const QVariantList&) {
    ConnectionEvent(ConnectionEvent::WEBCAM_RUNNING).dispatch();
}

void NetConnectionClient::activateConferenceAudio(const QVariantList&) {
    ViewEvent(ViewEvent::SHOW_CONFERENCE_AUDIO).dispatch();
}

void NetConnectionClient::shareAppConnected(const QVariantList&) {
    ViewEvent(ViewEvent::SHOW_SHARING_APP_CONNECTED).dispatch();
}

void NetConnectionClient::shareAppDisconnected(const QVariantList&) {
    ViewEvent(ViewEvent::SHOW_SHARING_APP_DISCONNECTED).dispatch();
}

void NetConnectionClient::sharingStarted(const QVariantList&) {
    ViewEvent(ViewEvent::SHOW_SCREEN_SHARING_STARTED).dispatch();
}

void NetConnectionClient::sharingStopped(const QVariantList&) {
    ViewEvent(ViewEvent::SHOW_SCREEN_SHARING_STOPPED).dispatch();
}

void NetConnectionClient::permissionUpdated(const QVariant& permission) {
    PermissionChangeEvent(PermissionChangeEvent::EVENT, permission.toString()).dispatch();
}

void NetConnectionClient::resumeHostSharing(const QVariantList&) {
    ParticipantEvent(ParticipantEvent::PARTICIPANT_PERMISSION, QStringLiteral("0"), MeetingMode::PARTICIPANT,
                     true, true)
        .dispatch();
}

void NetConnectionClient::endMeeting(const QVariantList&) {
    EndMeetingEvent(EndMeetingEvent::EVENT).dispatch();
}

void NetConnectionClient::meetingFullRedirect(const QVariantList&) {
    const QString address = ParametersManager::getString(ParameterEnum::roomFullURL);
    if (address.isEmpty()) return;
    if (!platform::Browser::openUrl(address))
        SimpleLogger::log(QStringLiteral("room full page refused: ") + address);
}

void NetConnectionClient::receiveChat(const QVariant& chatObject) {
    SimpleLogger::log(QStringLiteral("NetConnectionClient.receiveChat"));
    ChatEvent(ChatEvent::RECEIVE_CHAT_MESSAGE, false, false, chatObject).dispatch();
}

void NetConnectionClient::receiveChatHistory(const QVariant& chatObjects) {
    ChatEvent(ChatEvent::RECEIVE_CHAT_HISTORY, false, false, chatObjects).dispatch();
}

void NetConnectionClient::removeChat(const QVariant& chatObject) {
    ChatEvent(ChatEvent::REMOVE_CHAT_MESSAGE, false, false, chatObject).dispatch();
}

void NetConnectionClient::setChatBlocked(const QVariant& blocked) {
    ChatBlockClientEvent(ChatBlockClientEvent::BLOCK_CLIENT_CHANGED, false, false, blocked.toBool())
        .dispatch();
}

void NetConnectionClient::setHostMeterValue(const QVariant& value, const QVariant& percentVoting) {
    MeetMeterEvent(MeetMeterEvent::HOST_METER_EVENT, false, false, toNumber(value), toNumber(percentVoting))
        .dispatch();
}

void NetConnectionClient::onParticipantListUpdate(const QVariant& entries) {
    if (Meeting* meeting = StreamViewerModelLocator::getInstance()->getCurrentMeeting())
        meeting->updateParticipants(entries.toList());
}

void NetConnectionClient::msgFromSrvr(const QVariant& message) {
    SimpleLogger::log(message);
}

void NetConnectionClient::onMetaData(const QVariant& metaData) {
    SimpleLogger::log(metaData);
}

void NetConnectionClient::close(const QVariantList&) {}
void NetConnectionClient::setUserName(const QVariantList&) {}
void NetConnectionClient::sendKeyFrameOnDemand(const QVariantList&) {}
void NetConnectionClient::stopDesktopStream(const QVariantList&) {}
void NetConnectionClient::onStateSOServerSideUpdate(const QVariantList&) {}
void NetConnectionClient::startWebCamStream(const QVariantList&) {}
void NetConnectionClient::stopWebCamStream(const QVariantList&) {}
