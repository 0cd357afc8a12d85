#pragma once
// Text constants of the meeting screens. SERVER_MOUSE_METADATA and SERVER_FRAME_METADATA name the kinds
// of data record on the shared-screen stream; the launch address of the screen-sharing application
// is a setting (the maker's home page). The labels are for panels that no screen of this client shows.

#include "platform/Settings.h"

#include <QLatin1String>
#include <QString>

class Texts {
public:
    Texts() = delete;

    static constexpr QLatin1String SERVER_MOUSE_METADATA{"mouse"};
    static constexpr QLatin1String SERVER_FRAME_METADATA{"frame"};
    // Default of the screenShareUrl parameter.
    static QString LAUNCH_MEETING_HOST_APPLICATION_URL() {
        return platform::Settings::instance().makerHomePageUrl();
    }

    static constexpr QLatin1String START_WEBCAM{"Start Webcam"};
    static constexpr QLatin1String STOP_WEBCAM{"Stop Webcam"};
    static constexpr QLatin1String SHARE_SCREEN_TEXT{"Share My Screen"};
    static constexpr QLatin1String SHARE_SCREEN_DOWNLOADING_TEXT{"Downloading..."};
    static constexpr QLatin1String END_MEETING_POD_1_TITLE{"Thank you"};
    static constexpr QLatin1String END_MEETING_POD_1_CONTENT{
        "The meeting has ended. Thank you for attending."};
    static constexpr QLatin1String END_MEETING_POD_2_TITLE{"Host your own meeting"};
    static constexpr QLatin1String END_MEETING_POD_2_CONTENT{
        "Create an account to host meetings of your own."};
    static constexpr QLatin1String END_MEETING_POD_3_TITLE{"Need help?"};
    static constexpr QLatin1String END_MEETING_POD_3_CONTENT{
        "Our help pages answer the most common questions."};
    static constexpr QLatin1String END_MEETING_TITLE{"Meeting ended"};
    static constexpr QLatin1String END_MEETING_SUBTITLE{"You may close this screen."};
};
