#include "component/navigator/ScreenCatalogue.h"

namespace {

ScreenCatalogue::Entry placeholder(const QString& screen, const QString& title, const QString& description) {
    return {QStringLiteral("PlaceholderView"),
            QVariantMap{{QStringLiteral("screenName"), screen},
                        {QStringLiteral("title"), title},
                        {QStringLiteral("description"), description}}};
}

} // namespace

QStringList ScreenCatalogue::screenNames() { return {LOGIN, SIGNUP, MEETING, INFO, PARTICIPANTS, CHAT}; }

ScreenCatalogue::Entry ScreenCatalogue::resolve(const QString& screenName) {
    if (screenName == LOGIN) return {LOGIN, {}};
    if (screenName == SIGNUP) return {SIGNUP, {}};
    if (screenName == MEETING) return {MEETING, {}};
    if (screenName == INFO)
        return placeholder(screenName, QStringLiteral("Info"),
                           QStringLiteral("The info screen is not built yet. It will show the host's photo, "
                                          "name and title, the meeting's name, topic and ID, the listening "
                                          "switch and the button to leave the meeting."));
    if (screenName == PARTICIPANTS)
        return placeholder(screenName, QStringLiteral("Participants"),
                           QStringLiteral("The participants screen is not built yet. It will list the hosts "
                                          "and the other participants of the meeting."));
    if (screenName == CHAT) return {CHAT, {}};
    return {};
}

bool ScreenCatalogue::isPlaceholder(const QString& screenName) {
    return resolve(screenName).typeName == QLatin1String("PlaceholderView");
}
