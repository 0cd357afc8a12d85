#include "MeetingAdmission.h"
#include "MeetingCalls.h"
#include "ServiceLogging.h"

#include "platform/Clock.h"

namespace service {

namespace {

const QString kHost = QStringLiteral("host");
const QString kPresenter = QStringLiteral("presenter");
const QString kParticipant = QStringLiteral("participant");

// Each connect argument is a short text; anything longer is not a client of ours.
constexpr int kMaxConnectArgument = 1024;
// Failed admissions a peer address may make at once, and how many more per minute after that.
constexpr double kFailureBurst = 10;
constexpr double kFailuresPerMinute = 10;
constexpr size_t kMaxTrackedPeers = 10000;

} // namespace

bool secretsEqual(const QString& a, const QString& b) {
    const QByteArray x = a.toUtf8(), y = b.toUtf8();
    const qsizetype n = std::max(x.size(), y.size());
    unsigned diff = unsigned(x.size() ^ y.size());
    for (qsizetype i = 0; i < n; ++i) {
        const unsigned cx = i < x.size() ? quint8(x[i]) : 0u;
        const unsigned cy = i < y.size() ? quint8(y[i]) : 0u;
        diff |= cx ^ cy;
    }
    return diff == 0;
}

QString peerAddress(const QString& peerName) {
    // "address:port" (IPv6 addresses hold colons too: the port is after the last one).
    const qsizetype colon = peerName.lastIndexOf(QLatin1Char(':'));
    return colon > 0 ? peerName.left(colon) : peerName;
}

RateLimit::RateLimit(double burst, double perMinute)
    : tokens_(burst), burst_(burst), perMs_(perMinute / 60000.0),
      lastMs_(platform::Clock::instance().monotonicMs()) {}

bool RateLimit::take() {
    const qint64 now = platform::Clock::instance().monotonicMs();
    tokens_ = std::min(burst_, tokens_ + double(now - lastMs_) * perMs_);
    lastMs_ = now;
    if (tokens_ < 1) return false;
    tokens_ -= 1;
    return true;
}

MeetingAdmission::MeetingAdmission(const MeetingConfig& meeting, int maxNameCharacters)
    : meeting_(meeting), maxNameCharacters_(maxNameCharacters) {}

bool MeetingAdmission::guardAllows(const QString& peer) {
    const auto it = failures_.find(peer);
    if (it == failures_.end()) return true;
    // Looking costs a token; give it back when there was one.
    RateLimit probe = it->second;
    return probe.take();
}

void MeetingAdmission::countFailure(const QString& peer) {
    if (failures_.size() >= kMaxTrackedPeers) failures_.clear();
    auto it = failures_.find(peer);
    if (it == failures_.end())
        it = failures_.emplace(peer, RateLimit(kFailureBurst, kFailuresPerMinute)).first;
    it->second.take();
}

AdmissionVerdict MeetingAdmission::decide(quint64 sessionId, const QString& peerName,
                                          const QList<rtmp::AmfValue>& arguments, int attendeesPresent) {
    AdmissionVerdict v;
    v.peer = peerAddress(peerName);
    auto reject = [&](const QString& reason) {
        v.reason = reason;
        return v;
    };
    if (!guardAllows(v.peer)) {
        qCInfo(lcMeeting) << meeting_.directory << "client" << sessionId
                          << "turned away: too many failed attempts from" << v.peer;
        return reject(QStringLiteral("Too many failed attempts; try again later."));
    }
    // Six texts; a missing one is "".
    QStringList args;
    for (int i = 0; i < 6; ++i) {
        const rtmp::AmfValue a = arguments.value(i);
        if (a.isString() && a.toString().size() <= kMaxConnectArgument) {
            args << a.toString();
        } else if (a.isNullOrUndefined()) {
            args << QString();
        } else {
            countFailure(v.peer);
            qCInfo(lcMeeting) << meeting_.directory << "client" << sessionId << "rejected: connect argument"
                              << i + 1 << "is not a short text";
            return reject(QStringLiteral("The connection arguments are not valid."));
        }
    }
    const QString& moderatorPin = args[3];
    const QString& userPin = args[5];
    v.asked = args[4];

    if (!meeting_.userPin.isEmpty() && !secretsEqual(userPin, meeting_.userPin)) {
        countFailure(v.peer);
        qCInfo(lcMeeting) << meeting_.directory << "client" << sessionId << "rejected: wrong user PIN";
        return reject(QStringLiteral("The meeting PIN is not correct."));
    }
    v.mode = kParticipant;
    if (v.asked == kHost) {
        if (!secretsEqual(moderatorPin, meeting_.moderatorPin)) {
            countFailure(v.peer);
            qCInfo(lcMeeting) << meeting_.directory << "client" << sessionId
                              << "rejected: wrong moderator PIN";
            return reject(QStringLiteral("The moderator PIN is not correct."));
        }
        v.mode = kHost;
    } else if (v.asked == kPresenter && meeting_.grantPresenter) {
        v.mode = kPresenter;
    }
    v.name = cleanName(args[1], maxNameCharacters_);
    if (v.name.isEmpty()) v.name = QStringLiteral("Guest");
    // Places are for attendees: hosts neither need one nor take one.
    v.overflow = v.mode != kHost && attendeesPresent >= meeting_.capacity;
    v.admitted = true;
    return v;
}

} // namespace service
