#include "utilities/JoinTiming.h"

#include "platform/Clock.h"

namespace {
constexpr qint64 kUnset = -1;

qint64 since(qint64 mark, qint64 now) {
    return mark == kUnset ? kUnset : now - mark;
}

QString sinceText(qint64 ms, const QString& what) {
    if (ms == kUnset) return what + QStringLiteral(" unknown");
    return QStringLiteral("%1 ms since %2").arg(ms).arg(what);
}
} // namespace

qint64 JoinTiming::launchMs_ = kUnset;
qint64 JoinTiming::lookupMs_ = kUnset;
std::optional<JoinTiming::FirstPicture> JoinTiming::first_;

void JoinTiming::markLaunch() {
    launchMs_ = platform::Clock::instance().monotonicMs();
}

void JoinTiming::markLookupAnswer() {
    lookupMs_ = platform::Clock::instance().monotonicMs();
}

JoinTiming::FirstPicture JoinTiming::markFirstPicture() {
    const qint64 now = platform::Clock::instance().monotonicMs();
    const FirstPicture picture{since(launchMs_, now), since(lookupMs_, now)};
    if (!first_) first_ = picture;
    return picture;
}

std::optional<JoinTiming::FirstPicture> JoinTiming::firstPicture() {
    return first_;
}

QString JoinTiming::text(const FirstPicture& picture) {
    return QStringLiteral("first picture of the join: ") +
           sinceText(picture.sinceLaunchMs, QStringLiteral("launch")) + QStringLiteral(", ") +
           sinceText(picture.sinceLookupAnswerMs, QStringLiteral("the lookup answer"));
}

void JoinTiming::clear() {
    launchMs_ = lookupMs_ = kUnset;
    first_.reset();
}
