#pragma once
// Changes that screens show: conference audio, sharing application, recording, mute and lock states,
// and the shared screen's playing state.

#include "control/event/AbstractCorvaniEvent.h"

class ViewEvent : public AbstractCorvaniEvent {
public:
    static inline const QString SHOW_CONFERENCE_AUDIO =
        QStringLiteral("com.corvani.control.event.ViewEvent.ShowConferenceAudio");
    static inline const QString HIDE_CONFERENCE_AUDIO =
        QStringLiteral("com.corvani.control.event.ViewEvent.HideConferenceAudio");
    static inline const QString SHOW_SHARING_APP_CONNECTED =
        QStringLiteral("com.corvani.control.event.ViewEvent.ShowSharingAppConnected");
    static inline const QString SHOW_SHARING_APP_DISCONNECTED =
        QStringLiteral("com.corvani.control.event.ViewEvent.ShowSharingAppDisconnected");
    static inline const QString SHOW_SCREEN_SHARING_STARTED =
        QStringLiteral("com.corvani.control.event.ViewEvent.ShowScreenSharingStarted");
    static inline const QString SHOW_SCREEN_SHARING_STOPPED =
        QStringLiteral("com.corvani.control.event.ViewEvent.ShowScreenSharingStopped");
    static inline const QString SHOW_PARTICIPANTS_POD =
        QStringLiteral("com.corvani.control.event.ViewEvent.ShowParticipantsPod");
    static inline const QString HIDE_PARTICIPANTS_POD =
        QStringLiteral("com.corvani.control.event.ViewEvent.HideParticipantsPod");
    static inline const QString SHOW_RECORDING_STATE =
        QStringLiteral("com.corvani.control.event.ViewEvent.ShowRecordingState");
    static inline const QString SHOW_MUTE_STATE =
        QStringLiteral("com.corvani.control.event.ViewEvent.ShowMuteState");
    static inline const QString SHOW_LOCK_STATE =
        QStringLiteral("com.corvani.control.event.ViewEvent.ShowLockState");
    static inline const QString STATE_CHANGE =
        QStringLiteral("com.corvani.control.event.ViewEvent.StateChange");

    explicit ViewEvent(const QString& type, bool bubbles = false, bool cancelable = false)
        : AbstractCorvaniEvent(type, bubbles, cancelable) {}

    std::unique_ptr<AbstractCorvaniEvent> clone() const override {
        return std::unique_ptr<AbstractCorvaniEvent>(new ViewEvent(*this));
    }

protected:
    ViewEvent(const ViewEvent&) = default;
};
