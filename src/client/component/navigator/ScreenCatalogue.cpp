#include "component/navigator/ScreenCatalogue.h"

QStringList ScreenCatalogue::screenNames() {
    return {LOGIN, SIGNUP, MEETING, INFO, PARTICIPANTS, CHAT};
}

ScreenCatalogue::Entry ScreenCatalogue::resolve(const QString& screenName) {
    if (screenName == LOGIN) return {LOGIN, {}};
    if (screenName == SIGNUP) return {SIGNUP, {}};
    if (screenName == MEETING) return {MEETING, {}};
    if (screenName == INFO) return {INFO, {}};
    if (screenName == PARTICIPANTS) return {PARTICIPANTS, {}};
    if (screenName == CHAT) return {CHAT, {}};
    return {};
}
