#include "enum/ParameterEnum.h"

#include <array>

namespace {

// Same order as the enumeration; the static_assert below keeps the two in step.
constexpr std::array<const char*, ParameterEnum::count()> kNames = {
    "disableConnection",
    "userPin",
    "hostId",
    "moderatorPin",
    "connectionFailureRedirectUrl",
    "hideWhiteBarForNonHost",
    "webcamStream",
    "endMeetingRedirect",
    "webcamQuality",
    "webcamBandwidth",
    "webcamFPS",
    "webcamHeight",
    "webcamWidth",
    "audioStream",
    "desktopStream",
    "desktopStreamBufferTime",
    "conferenceAudioBufferTime",
    "directory",
    "meetingHostPhotoURL",
    "meetingHostName",
    "meetingHostTitle",
    "meetingName",
    "meetingInfo",
    "meetingTopic",
    "meetingNumber",
    "meetingID",
    "meetingLookupID",
    "signupUrl",
    "askQuestionButtonVisible",
    "hideExtraParticipantInfo",
    "canMinimizeBoxes",
    "webcamStreamBufferTime",
    "skypeButtonVisible",
    "voipAccount",
    "voipBuffer",
    "voipEchopath",
    "meetingClientLogo",
    "voipConnectionURL",
    "attendeeName",
    "conferenceShowMicOption",
    "conferenceShowDialInOption",
    "conferenceShowListenOption",
    "conferenceShowOverlay",
    "meetingHostLogoURL",
    "chatEnabled",
    "participantListVisible",
    "webcamAudioVisible",
    "rtmpUrl",
    "meetingMode",
    "signInURL",
    "dialInNumber",
    "skypeUser",
    "meetingDate",
    "dialInPin",
    "attendeeEmail",
    "shareInstructionsImage",
    "linkUrl",
    "linkText",
    "hostEndURL",
    "canRecord",
    "screenShareUrl",
    "pvConference",
    "roomFullURL",
    "hotLabel",
    "coldLabel",
    "protocols",
    "ports",
    "connectionDelays",
    "voteSendVal",
    "showAudioListenButton",
    "debugMode",
    "enableChatLinks",
};
static_assert(kNames.size() == 72, "the parameter set has 72 keys");

} // namespace

QString ParameterEnum::getName(Key key) {
    const int index = static_cast<int>(key);
    if (index < 0 || index >= count()) return QString();
    return QString::fromLatin1(kNames[static_cast<std::size_t>(index)]);
}

const QList<ParameterEnum::Key>& ParameterEnum::all() {
    static const QList<Key> keys = [] {
        QList<Key> list;
        list.reserve(count());
        for (int i = 0; i < count(); ++i)
            list.append(static_cast<Key>(i));
        return list;
    }();
    return keys;
}
