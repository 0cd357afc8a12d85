#include "FlvLoop.h"
#include "ServiceLogging.h"

#include "media/FlvFile.h"
#include "platform/Clock.h"

#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <algorithm>

namespace service {

namespace {
constexpr int kMaxTagsPerTick = 1000;
} // namespace

std::shared_ptr<const FlvMedia> FlvMedia::load(const QString& path, QString* error, qint64 maxBytes) {
    auto fail = [&](const QString& why) {
        if (error) *error = QStringLiteral("%1: %2").arg(path, why);
        return std::shared_ptr<const FlvMedia>();
    };
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return fail(file.errorString());
    if (file.size() > maxBytes) return fail(QStringLiteral("larger than %1 bytes").arg(maxBytes));
    media::FlvReader reader(&file);
    if (!reader.readHeader()) return fail(reader.errorString());

    auto m = std::make_shared<FlvMedia>();
    m->path = path;
    bool first = true;
    quint32 base = 0;
    media::FlvFileTag tag;
    for (;;) {
        const auto status = reader.readTag(&tag);
        if (status == media::FlvReader::Status::End) break;
        if (status == media::FlvReader::Status::Error) return fail(reader.errorString());
        if ((tag.type != 8 && tag.type != 9) || tag.filtered || tag.body.isEmpty()) continue;
        if (tag.type == 9 && tag.body.size() >= 2 && (quint8(tag.body[0]) & 0x0F) == 7 && tag.body[1] == 2)
            continue; // AVC end of sequence
        if (first) {
            base = tag.timestampMs;
            first = false;
        }
        // Files that go back in time are played in file order, never backwards.
        const quint32 ts = tag.timestampMs >= base ? tag.timestampMs - base : 0;
        const quint32 last = m->tags.isEmpty() ? 0 : m->tags.back().timestampMs;
        if (tag.type == 9 && m->videoCodec < 0) m->videoCodec = quint8(tag.body[0]) & 0x0F;
        if (tag.type == 8 && m->audioFormat < 0) m->audioFormat = (quint8(tag.body[0]) >> 4) & 0x0F;
        m->tags.append({tag.type, std::max(ts, last), tag.body});
    }
    if (m->tags.isEmpty()) return fail(QStringLiteral("holds no audio or video"));

    // One round lasts up to the last tag plus the usual interval between tags of its kind, so the
    // first tag of the next round comes when the next one of the file would have.
    const quint8 lastType = m->tags.back().type;
    quint32 firstOfType = 0, lastOfType = 0;
    int count = 0;
    for (const Tag& t : m->tags) {
        if (t.type != lastType) continue;
        if (count++ == 0) firstOfType = t.timestampMs;
        lastOfType = t.timestampMs;
    }
    const quint32 gap =
        count > 1 ? std::max<quint32>(1, (lastOfType - firstOfType) / quint32(count - 1)) : 100;
    m->periodMs = m->tags.back().timestampMs + gap;
    return m;
}

FlvLoop::FlvLoop(std::shared_ptr<const FlvMedia> media, Sink sink, QObject* parent)
    : QObject(parent), media_(std::move(media)), sink_(std::move(sink)) {
    timer_.setSingleShot(true);
    connect(&timer_, &platform::Timer::timeout, this, &FlvLoop::tick);
}

FlvLoop::~FlvLoop() = default;

void FlvLoop::start() {
    stop();
    running_ = true;
    startMs_ = platform::Clock::instance().monotonicMs();
    offsetMs_ = 0;
    index_ = 0;
    rounds_ = 0;
    tick();
}

void FlvLoop::stop() {
    running_ = false;
    timer_.stop();
}

void FlvLoop::tick() {
    if (!running_ || media_->tags.isEmpty()) return;
    QPointer<FlvLoop> self(this);
    const qint64 now = platform::Clock::instance().monotonicMs();
    qint64 elapsed = now - startMs_;
    for (int n = 0; n < kMaxTagsPerTick; ++n) {
        const FlvMedia::Tag& tag = media_->tags.at(index_);
        const qint64 due = offsetMs_ + tag.timestampMs;
        if (due > elapsed) break;
        if (elapsed - due > kMaxLagMs) {
            // Far behind: carry on from here rather than flood the players.
            startMs_ = now - due;
            elapsed = due;
        }
        if (index_ == 0) {
            emit roundStarting(rounds_);
            if (!self || !running_) return;
        }
        sink_(tag, quint32(due));
        if (!self || !running_) return;
        ++sent_;
        if (++index_ == media_->tags.size()) {
            index_ = 0;
            offsetMs_ += media_->periodMs;
            ++rounds_;
        }
    }
    const qint64 next = offsetMs_ + media_->tags.at(index_).timestampMs - elapsed;
    timer_.start(int(std::clamp<qint64>(next, 0, 60000)));
}

} // namespace service
