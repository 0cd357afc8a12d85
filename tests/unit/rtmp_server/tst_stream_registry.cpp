// The live relay without sockets: waiting and late players, the key-frame cache, slow players losing
// whole video frames (never audio), players removed past the hard bound, and players that change the
// registry from inside a relay.

#include "rtmp/amf/AmfCommand.h"
#include "rtmp/server/StreamRegistry.h"

#include <QTest>
#include <functional>
#include <memory>

using namespace rtmp;

namespace {

QByteArray video(int frameType, int codec = 2, QByteArray rest = "x") {
    return char(frameType << 4 | codec) + rest;
}
QByteArray keyFrame() {
    return video(1);
}
QByteArray interFrame() {
    return video(2);
}
QByteArray disposableFrame() {
    return video(3);
}
QByteArray avcConfig() {
    return QByteArray("\x17\x00\x00\x00\x00\x01\x64", 7);
}
QByteArray aacConfig() {
    return QByteArray("\xAF\x00\x12\x10", 4);
}
QByteArray speex() {
    return QByteArray("\xB2\x01\x02", 3);
}

class FakePlayer : public StreamPlayer {
public:
    QStringList log; // "V1@100", "A@110", "D:onMetaData@0", "publish", "unpublish"
    qint64 backlog = 0;
    QString overflowReason;
    std::function<void(const RtmpMessage&)> onRelay;

    void relay(const RtmpMessage& m) override {
        QString entry;
        if (m.type == MsgType::Video)
            entry = flv::isAvcSequenceHeader(m.payload)
                        ? QStringLiteral("Vcfg")
                        : QStringLiteral("V%1").arg(flv::videoFrameType(m.payload));
        else if (m.type == MsgType::Audio)
            entry = flv::isAacSequenceHeader(m.payload) ? QStringLiteral("Acfg") : QStringLiteral("A");
        else {
            auto values = decodeCommandValues(m.payload, false);
            entry = QStringLiteral("D:") +
                    (values.ok() && !values->isEmpty() ? values->front().toString() : QStringLiteral("?"));
        }
        log << entry + QStringLiteral("@%1").arg(m.timestamp);
        messages.append(m);
        if (onRelay) onRelay(m);
    }
    void publishStarted(const LiveStream&) override { log << QStringLiteral("publish"); }
    void publishStopped(const LiveStream&) override { log << QStringLiteral("unpublish"); }
    qint64 backlogBytes() const override { return backlog; }
    void relayOverflow(const LiveStream&, const QString& reason) override { overflowReason = reason; }

    QList<RtmpMessage> messages;
};

// Records which chunk encoding each message came with, as a player that writes chunks uses it.
class SharingPlayer : public FakePlayer {
public:
    std::vector<quintptr> encodings; // the shared chunks after the first header, on csid 6
    quint32 chunkSize = 128;
    std::vector<QByteArray> queued;

    void relayShared(const RtmpMessage& m, SharedChunks& shared) override {
        QCOMPARE_EQ(shared.payload(), m.payload);
        // Kept as a socket's queue keeps it, so that no later encoding can take its place in memory.
        queued.push_back(shared.rest(chunkSize, 6));
        encodings.push_back(quintptr(queued.back().constData()));
        relay(m);
    }
};

const int kOwnerA = 1;
const int kOwnerB = 2;

} // namespace

class TestStreamRegistry : public QObject {
    Q_OBJECT
private slots:
    void waitingPlayerFollowsPublishes();
    void lateJoinerStartsWithMetadataConfigAndKeyFrame();
    void lateJoinerWaitsForKeyWhenTheCacheOverflowed();
    void slowPlayerLosesWholeVideoFrames_data();
    void slowPlayerLosesWholeVideoFrames();
    void playerPastTheHardBoundIsRemoved();
    void oneOwnerPerName();
    void playersMayChangeTheRegistryWhileRelaying();
    void unusedStreamsGo();
    void playersShareOneEncodingPerMessage();
    void cacheBoundCountsTheEncodings_data();
    void cacheBoundCountsTheEncodings();
    void lateJoinersEncodingsGoOnceSent();
};

void TestStreamRegistry::lateJoinersEncodingsGoOnceSent() {
    StreamRegistry reg;
    LiveStream* s = reg.publish("app", "desk", &kOwnerA);
    SharingPlayer live;
    reg.play("app", "desk", &live);
    s->video(0, video(1, 2, QByteArray(1000, 'k')));
    s->video(10, video(2, 2, QByteArray(1000, 'i')));
    s->video(20, video(2, 2, QByteArray(1000, 'j')));

    // While the late joiners' sockets still hold the encoding it is shared and counted.
    SharingPlayer late;
    SharingPlayer later;
    reg.play("app", "desk", &late);
    reg.play("app", "desk", &later);
    QCOMPARE(later.encodings, late.encodings);
    QCOMPARE(s->cachedBytes(), qint64(3003 + 3024));

    // One socket sent it: still in use, kept.
    late.queued.clear();
    s->video(30, video(2, 2, QByteArray(1000, 'l')));
    QCOMPARE(s->cachedBytes(), qint64(4004 + 3024));

    // Every socket sent it: the cache keeps the bodies alone.
    later.queued.clear();
    s->video(40, video(2, 2, QByteArray(1000, 'm')));
    QCOMPARE(s->cachedBytes(), qint64(5005));

    // The next late joiner still gets every cached frame, in a fresh encoding.
    SharingPlayer last;
    reg.play("app", "desk", &last);
    QCOMPARE(last.log, (QStringList{"V1@0", "V2@10", "V2@20", "V2@30", "V2@40"}));
    QCOMPARE(s->cachedBytes(), qint64(5005 + 5040));
}

void TestStreamRegistry::cacheBoundCountsTheEncodings_data() {
    // A key frame and two inter frames of 1001 bytes each, sent to a live player that writes 128-byte
    // chunks; then late joiners with these chunk sizes. An encoding in 128-byte chunks is 1008 bytes
    // (seven 1-byte chunk headers), in 4096-byte chunks 1001.
    QTest::addColumn<QList<int>>("lateChunkSizes");
    QTest::addColumn<qint64>("bound");
    QTest::addColumn<qint64>("held"); // what the cache holds at the end, 0 when it was dropped
    QTest::newRow("live players' encodings are not kept") << QList<int>{} << qint64(3500) << qint64(3003);
    QTest::newRow("late joiners share one encoding") << QList<int>{128, 128} << qint64(6100) << qint64(6027);
    QTest::newRow("over the bound with the encoding") << QList<int>{128} << qint64(5000) << qint64(0);
    QTest::newRow("a second chunk size") << QList<int>{128, 4096} << qint64(9100) << qint64(9030);
    QTest::newRow("over the bound with a second chunk size")
        << QList<int>{128, 4096} << qint64(7000) << qint64(0);
}

void TestStreamRegistry::cacheBoundCountsTheEncodings() {
    QFETCH(QList<int>, lateChunkSizes);
    QFETCH(qint64, bound);
    QFETCH(qint64, held);
    RelayLimits limits;
    limits.gopCacheBytes = bound;
    StreamRegistry reg(limits);
    LiveStream* s = reg.publish("app", "desk", &kOwnerA);
    SharingPlayer live;
    reg.play("app", "desk", &live);
    s->video(0, video(1, 2, QByteArray(1000, 'k')));
    s->video(10, video(2, 2, QByteArray(1000, 'i')));
    s->video(20, video(2, 2, QByteArray(1000, 'j')));
    QCOMPARE(s->cachedBytes(), qint64(3003));

    std::vector<std::unique_ptr<SharingPlayer>> late;
    for (int size : lateChunkSizes) {
        late.push_back(std::make_unique<SharingPlayer>());
        late.back()->chunkSize = quint32(size);
        reg.play("app", "desk", late.back().get());
        QCOMPARE(late.back()->log, (QStringList{"V1@0", "V2@10", "V2@20"}));
    }
    QCOMPARE(s->cachedBytes(), held);
    QCOMPARE(s->cachedMessageCount(), held > 0 ? 3 : 0);

    // The next late joiner starts with the cached frames, or waits for the next key frame when the
    // cache was dropped.
    FakePlayer next;
    reg.play("app", "desk", &next);
    s->video(30, interFrame());
    s->video(40, keyFrame());
    QCOMPARE(next.log,
             held > 0 ? QStringList({"V1@0", "V2@10", "V2@20", "V2@30", "V1@40"}) : QStringList({"V1@40"}));
}

void TestStreamRegistry::playersShareOneEncodingPerMessage() {
    StreamRegistry reg;
    LiveStream* s = reg.publish("app", "desk", &kOwnerA);
    SharingPlayer a;
    SharingPlayer b;
    reg.play("app", "desk", &a);
    reg.play("app", "desk", &b);
    const QByteArray big = video(1, 2, QByteArray(1000, 'k'));
    s->video(0, big);
    s->audio(5, speex());
    s->video(10, video(2, 2, QByteArray(700, 'i')));
    QCOMPARE(a.log, (QStringList{"V1@0", "A@5", "V2@10"}));
    QCOMPARE(b.log, a.log);
    QCOMPARE(b.encodings, a.encodings);
    for (size_t i = 1; i < a.encodings.size(); ++i)
        QVERIFY(a.encodings[i] != a.encodings[0]);

    // Late joiners share the cache's encodings of the cached frames among themselves; the live players'
    // encodings are not kept for them (they would stay until the next key frame).
    SharingPlayer late;
    reg.play("app", "desk", &late);
    QCOMPARE(late.log, a.log);
    SharingPlayer later;
    reg.play("app", "desk", &later);
    QCOMPARE(later.log, a.log);
    QCOMPARE(later.encodings, late.encodings);
    for (size_t i = 0; i < late.encodings.size(); ++i)
        QVERIFY(late.encodings[i] != a.encodings[i]);
}

void TestStreamRegistry::waitingPlayerFollowsPublishes() {
    StreamRegistry reg;
    FakePlayer p;
    LiveStream* s = reg.play("app", "cam", &p);
    QVERIFY(s);
    QVERIFY(!s->isPublished());
    s->video(1, keyFrame()); // nobody publishes: ignored
    QVERIFY(p.log.isEmpty());

    QCOMPARE(reg.publish("app", "cam", &kOwnerA), s);
    s->video(10, keyFrame());
    s->audio(15, speex());
    s->video(20, interFrame());
    reg.unpublish("app", "cam", &kOwnerA);
    QCOMPARE(reg.find("app", "cam"), s); // the player keeps it
    QVERIFY(reg.publish("app", "cam", &kOwnerB));
    s->video(5, interFrame()); // a new publish starts its picture at a key frame
    s->video(6, keyFrame());
    QCOMPARE(p.log, (QStringList{"publish", "V1@10", "A@15", "V2@20", "unpublish", "publish", "V1@6"}));
}

void TestStreamRegistry::lateJoinerStartsWithMetadataConfigAndKeyFrame() {
    StreamRegistry reg;
    LiveStream* s = reg.publish("app", "desk", &kOwnerA);
    const AmfValue meta = AmfValue::ecmaArray({{"width", 1280.0}, {"height", 800.0}});
    s->data(0, {"@setDataFrame", "onMetaData", meta});
    s->video(0, avcConfig());
    s->audio(0, aacConfig());
    s->video(40, video(1, 7, QByteArray("\x01\x00\x00\x00", 4)));
    s->audio(50, QByteArray("\xAF\x01\x21", 3));
    s->video(60, video(2, 7, QByteArray("\x01\x00\x00\x00", 4)));
    s->data(70, {"onMetaData", AmfValue::object({{"type", "mouse"}})});
    QCOMPARE(s->metaData(), meta);

    FakePlayer late;
    reg.play("app", "desk", &late);
    QCOMPARE(late.log, (QStringList{"D:onMetaData@40", "Vcfg@40", "Acfg@40", "V1@40", "A@50", "V2@60",
                                    "D:onMetaData@70"}));
    // The stored metadata goes without "@setDataFrame".
    auto values = decodeCommandValues(late.messages[0].payload, false);
    QVERIFY(values.ok());
    QCOMPARE(values->size(), 2);
    QCOMPARE(values->at(1), meta);

    s->video(80, video(2, 7, "y"));
    QCOMPARE(late.log.last(), QStringLiteral("V2@80"));
}

void TestStreamRegistry::lateJoinerWaitsForKeyWhenTheCacheOverflowed() {
    RelayLimits limits;
    limits.gopCacheMessages = 3;
    StreamRegistry reg(limits);
    LiveStream* s = reg.publish("app", "desk", &kOwnerA);
    s->video(0, keyFrame());
    for (int i = 1; i <= 4; ++i)
        s->video(i * 10, interFrame());
    QCOMPARE(s->cachedMessageCount(), 0);

    FakePlayer late;
    reg.play("app", "desk", &late);
    QVERIFY(late.log.isEmpty());
    s->audio(45, speex());
    s->video(50, interFrame());
    s->video(60, keyFrame());
    s->video(70, interFrame());
    QCOMPARE(late.log, (QStringList{"A@45", "V1@60", "V2@70"}));
}

void TestStreamRegistry::slowPlayerLosesWholeVideoFrames_data() {
    // Each step: K key, I inter, D disposable, A audio, C AVC sequence header; "*" marks a step at which
    // the slow player's backlog is over the drop threshold.
    QTest::addColumn<QString>("steps");
    QTest::addColumn<QString>("slowGets");
    QTest::newRow("inter frames wait for the next key") << "K I* I A K I"
                                                        << "K A K I";
    QTest::newRow("a disposable frame goes alone") << "K D* I D I"
                                                   << "K I D I";
    QTest::newRow("a key frame while slow is lost too") << "K I* K* I K I"
                                                        << "K K I";
    QTest::newRow("audio and headers are never lost") << "K A* C* I* A* K"
                                                      << "K A C A K";
    QTest::newRow("no frame lost when fast") << "K I I D A I"
                                             << "K I I D A I";
}

void TestStreamRegistry::slowPlayerLosesWholeVideoFrames() {
    QFETCH(QString, steps);
    QFETCH(QString, slowGets);
    RelayLimits limits;
    StreamRegistry reg(limits);
    LiveStream* s = reg.publish("app", "v", &kOwnerA);
    FakePlayer fast;
    FakePlayer slow;
    reg.play("app", "v", &fast);
    reg.play("app", "v", &slow);

    QStringList expectedFast;
    int ts = 0;
    for (QString step : steps.split(' ')) {
        slow.backlog = step.endsWith('*') ? limits.videoDropBacklog + 1 : limits.videoDropBacklog;
        step.remove('*');
        ts += 10;
        const QChar k = step[0];
        if (k == 'K')
            s->video(ts, keyFrame());
        else if (k == 'I')
            s->video(ts, interFrame());
        else if (k == 'D')
            s->video(ts, disposableFrame());
        else if (k == 'C')
            s->video(ts, avcConfig());
        else
            s->audio(ts, speex());
        expectedFast << step;
    }
    auto letters = [](const FakePlayer& p) {
        QStringList out;
        for (const QString& e : p.log) {
            const QString kind = e.section('@', 0, 0);
            out << (kind == "V1"     ? "K"
                    : kind == "V2"   ? "I"
                    : kind == "V3"   ? "D"
                    : kind == "Vcfg" ? "C"
                                     : "A");
        }
        return out.join(' ');
    };
    QCOMPARE(letters(fast), expectedFast.join(' '));
    QCOMPARE(letters(slow), slowGets);
    const int videoSteps = int(expectedFast.count("K") + expectedFast.count("I") + expectedFast.count("D"));
    const int videoGot =
        int(slowGets.split(' ').count("K") + slowGets.split(' ').count("I") + slowGets.split(' ').count("D"));
    QCOMPARE(s->stats(&slow).droppedVideoFrames, quint64(videoSteps - videoGot));
    QCOMPARE(s->stats(&fast).droppedVideoFrames, quint64(0));
}

void TestStreamRegistry::playerPastTheHardBoundIsRemoved() {
    RelayLimits limits;
    limits.maxBacklog = 1000;
    StreamRegistry reg(limits);
    LiveStream* s = reg.publish("app", "a", &kOwnerA);
    FakePlayer fast;
    FakePlayer stuck;
    reg.play("app", "a", &fast);
    reg.play("app", "a", &stuck);
    s->audio(1, speex());
    stuck.backlog = 1001;
    s->audio(2, speex());
    s->audio(3, speex());
    QVERIFY(!stuck.overflowReason.isEmpty());
    QCOMPARE(stuck.log, QStringList{"A@1"});
    QCOMPARE(fast.log, (QStringList{"A@1", "A@2", "A@3"}));
    QCOMPARE(s->playerCount(), 1);
}

void TestStreamRegistry::oneOwnerPerName() {
    StreamRegistry reg;
    LiveStream* a = reg.publish("app", "cam", &kOwnerA);
    QVERIFY(a);
    QVERIFY(!reg.publish("app", "cam?token=2", &kOwnerB)); // the query does not make another name
    QCOMPARE(reg.publish("app", "cam", &kOwnerA), a);
    QVERIFY(reg.publish("other", "cam", &kOwnerB)); // application paths are separate
    reg.unpublish("app", "cam", &kOwnerB);          // not the owner: nothing happens
    QVERIFY(a->isPublished());
    reg.unpublishAll(&kOwnerA);
    QVERIFY(reg.publish("app", "cam", &kOwnerB));
}

void TestStreamRegistry::playersMayChangeTheRegistryWhileRelaying() {
    StreamRegistry reg;
    LiveStream* s = reg.publish("app", "x", &kOwnerA);
    FakePlayer quitter;
    FakePlayer joinerSource;
    FakePlayer joiner;
    FakePlayer last;
    FakePlayer stopper;
    quitter.onRelay = [&](const RtmpMessage&) { reg.stop("app", "x", &quitter); };
    joinerSource.onRelay = [&](const RtmpMessage&) { reg.play("app", "x", &joiner); };
    stopper.onRelay = [&](const RtmpMessage& m) {
        if (m.timestamp == 3) reg.unpublish("app", "x", &kOwnerA);
    };
    reg.play("app", "x", &quitter);
    reg.play("app", "x", &joinerSource);
    reg.play("app", "x", &last);
    reg.play("app", "x", &stopper);
    s->audio(1, speex());
    s->audio(2, speex());
    s->audio(3, speex());
    QCOMPARE(quitter.log, QStringList{"A@1"});
    QCOMPARE(last.log, (QStringList{"A@1", "A@2", "A@3", "unpublish"}));
    // Joined during the first relay: from the next message on, once each; nothing after the unpublish.
    QCOMPARE(joiner.log, (QStringList{"A@2", "unpublish"}));
    QVERIFY(!s->isPublished());
}

void TestStreamRegistry::unusedStreamsGo() {
    StreamRegistry reg;
    FakePlayer p;
    reg.play("app", "x", &p);
    QVERIFY(reg.publish("app", "y", &kOwnerA));
    QCOMPARE(reg.streamCount(), 2);
    reg.stopAll(&p);
    reg.unpublish("app", "y", &kOwnerA);
    QCOMPARE(reg.streamCount(), 0);
}

QTEST_GUILESS_MAIN(TestStreamRegistry)
#include "tst_stream_registry.moc"
