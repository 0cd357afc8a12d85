#include "rtmp/server/LogLimiter.h"

#include "platform/Clock.h"

namespace rtmp {

bool LogLimiter::allow(const QString& cause, int* held) {
    const qint64 now = platform::Clock::instance().monotonicMs();
    auto it = entries_.find(cause);
    if (it == entries_.end()) {
        // Causes are few (a kind of refusal, not a peer), so the table stays small; still, forget
        // the quiet ones once it grows.
        if (entries_.size() > 256) {
            for (auto e = entries_.begin(); e != entries_.end();)
                e = now - e->lastMs >= intervalMs_ && e->held == 0 ? entries_.erase(e) : std::next(e);
        }
        entries_.insert(cause, Entry{now, 0});
        *held = 0;
        return true;
    }
    if (now - it->lastMs < intervalMs_) {
        ++it->held;
        return false;
    }
    *held = it->held;
    it->held = 0;
    it->lastMs = now;
    return true;
}

QString LogLimiter::withHeldBack(const QString& text, int held) {
    if (held <= 0) return text;
    return QStringLiteral("%1 (%2 more like it held back)").arg(text).arg(held);
}

} // namespace rtmp
