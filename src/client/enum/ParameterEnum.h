#pragma once
// The keys of the parameter set, in their fixed order. A key's text is exactly its name.

#include <QList>
#include <QString>

class ParameterEnum {
public:
    enum Key : int {
        disableConnection,
        userPin,
        hostId,
        moderatorPin,
        connectionFailureRedirectUrl,
        hideWhiteBarForNonHost,
        webcamStream,
        endMeetingRedirect,
        webcamQuality,
        webcamBandwidth,
        webcamFPS,
        webcamHeight,
        webcamWidth,
        audioStream,
        desktopStream,
        desktopStreamBufferTime,
        conferenceAudioBufferTime,
        directory,
        meetingHostPhotoURL,
        meetingHostName,
        meetingHostTitle,
        meetingName,
        meetingInfo,
        meetingTopic,
        meetingNumber,
        meetingID,
        meetingLookupID,
        signupUrl,
        askQuestionButtonVisible,
        hideExtraParticipantInfo,
        canMinimizeBoxes,
        webcamStreamBufferTime,
        skypeButtonVisible,
        voipAccount,
        voipBuffer,
        voipEchopath,
        meetingClientLogo,
        voipConnectionURL,
        attendeeName,
        conferenceShowMicOption,
        conferenceShowDialInOption,
        conferenceShowListenOption,
        conferenceShowOverlay,
        meetingHostLogoURL,
        chatEnabled,
        participantListVisible,
        webcamAudioVisible,
        rtmpUrl,
        meetingMode,
        signInURL,
        dialInNumber,
        skypeUser,
        meetingDate,
        dialInPin,
        attendeeEmail,
        shareInstructionsImage,
        linkUrl,
        linkText,
        hostEndURL,
        canRecord,
        screenShareUrl,
        pvConference,
        roomFullURL,
        hotLabel,
        coldLabel,
        protocols,
        ports,
        connectionDelays,
        voteSendVal,
        showAudioListenButton,
        debugMode,
        enableChatLinks,
    };

    // The key text, e.g. "rtmpUrl" for ParameterEnum::rtmpUrl.
    static QString getName(Key key);
    // Every key in enumeration order.
    static const QList<Key>& all();
    static constexpr int count() { return enableChatLinks + 1; }
};
