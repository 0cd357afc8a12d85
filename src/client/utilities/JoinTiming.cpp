#include "utilities/JoinTiming.h"

#include "platform/Clock.h"

namespace {
constexpr qint64 kUnset = -1;

QString since(qint64 mark, qint64 now, const QString& what) {
    if (mark == kUnset) return what + QStringLiteral(" unknown");
    return QStringLiteral("%1 ms since %2").arg(now - mark).arg(what);
}
} // namespace

qint64 JoinTiming::launchMs_ = kUnset;
qint64 JoinTiming::lookupMs_ = kUnset;

void JoinTiming::markLaunch() {
    launchMs_ = platform::Clock::instance().monotonicMs();
}

void JoinTiming::markLookupAnswer() {
    lookupMs_ = platform::Clock::instance().monotonicMs();
}

QString JoinTiming::firstPictureText() {
    const qint64 now = platform::Clock::instance().monotonicMs();
    return QStringLiteral("first picture of the join: ") + since(launchMs_, now, QStringLiteral("launch")) +
           QStringLiteral(", ") + since(lookupMs_, now, QStringLiteral("the lookup answer"));
}

void JoinTiming::clear() {
    launchMs_ = lookupMs_ = kUnset;
}
