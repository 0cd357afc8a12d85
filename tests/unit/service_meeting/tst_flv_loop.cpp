// Looping an FLV file as a live stream: what is kept from the file, pacing by timestamps on the virtual
// clock, timestamps that keep rising over rounds, catching up after a stall, and stopping from inside.

#include "FlvLoop.h"

#include "media/FlvFile.h"
#include "platform/VirtualClock.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace service;

namespace {

QByteArray video(int frameType, char codec = 6) {
    return QByteArray(1, char(frameType << 4 | codec)) + "pic";
}
QByteArray speex() {
    return QByteArray("\xB2\x10\x20", 3);
}

struct Sent {
    quint8 type;
    quint32 ts;
};

// A clock whose time can jump without firing anything on the way, as when the process was stopped;
// fireDue() then fires what is due, once, as a late event loop would.
class StallClock : public platform::Clock {
public:
    StallClock() : previous_(&Clock::instance()) { Clock::setInstance(this); }
    ~StallClock() override { Clock::setInstance(previous_ == this ? nullptr : previous_); }
    qint64 monotonicMs() const override { return now_; }
    QDateTime currentDateTime() const override { return QDateTime::fromMSecsSinceEpoch(now_, Qt::UTC); }
    void jump(qint64 ms) { now_ += ms; }
    void fireDue() {
        const auto due = armed_;
        for (const auto& [timer, at] : due)
            if (at <= now_ && armed_.count(timer)) {
                armed_.erase(timer);
                fire(timer);
            }
    }

protected:
    void arm(platform::Timer* timer, qint64 delayMs) override { armed_[timer] = now_ + delayMs; }
    void disarm(platform::Timer* timer) override { armed_.erase(timer); }

private:
    Clock* previous_;
    qint64 now_ = 1000;
    std::map<platform::Timer*, qint64> armed_;
};

} // namespace

class TestFlvLoop : public QObject {
    Q_OBJECT
private slots:
    void init() { QVERIFY(dir_.isValid()); }
    void loadKeepsMediaOnly();
    void loadRefuses_data();
    void loadRefuses();
    void pacesAndLoops();
    void skipsAheadAfterAStall();
    void stopFromTheSink();

private:
    QString write(const QString& name, const std::function<void(media::FlvWriter&)>& fill) {
        QFile f(dir_.filePath(name));
        if (!f.open(QIODevice::WriteOnly)) return {};
        media::FlvWriter w(&f);
        w.writeHeader(true, true);
        fill(w);
        return f.fileName();
    }
    // Video at 1000, 1200, 1400 ms (the file starts late) and audio every 100 ms between.
    QString screenFile() {
        return write("screen.flv", [](media::FlvWriter& w) {
            w.writeTag(media::FlvTagType::Script, 0, QByteArray("\x02\x00\x0AonMetaData\x05", 14));
            w.writeVideo(1000, video(1));
            w.writeAudio(1100, speex());
            w.writeVideo(1200, video(2));
            w.writeAudio(1300, speex());
            w.writeVideo(1400, video(2));
            // AVC end of sequence: a loop never ends, so it goes.
            w.writeVideo(1400, QByteArray("\x17\x02\x00\x00\x00", 5));
        });
    }
    QTemporaryDir dir_;
};

void TestFlvLoop::loadKeepsMediaOnly() {
    QString error;
    const auto m = FlvMedia::load(screenFile(), &error);
    QVERIFY2(m, qPrintable(error));
    QCOMPARE(m->tags.size(), 5);
    QCOMPARE(m->tags.first().timestampMs, 0u);
    QCOMPARE(m->tags.last().timestampMs, 400u);
    QCOMPARE(m->videoCodec, 6);
    QCOMPARE(m->audioFormat, 11);
    // The last tag is video, and video comes every 200 ms: the next round starts at 600.
    QCOMPARE(m->periodMs, 600u);
}

void TestFlvLoop::loadRefuses_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("mentions");
    QTest::newRow("not flv") << QByteArray("RIFF....WAVE") << "not an FLV";
    QTest::newRow("header only") << QByteArray("FLV\x01\x05\x00\x00\x00\x09\x00\x00\x00\x00", 13)
                                 << "no audio or video";
    QTest::newRow("truncated tag") << QByteArray(
                                          "FLV\x01\x05\x00\x00\x00\x09\x00\x00\x00\x00\x09\x00\x10\x00", 17)
                                   << "";
}

void TestFlvLoop::loadRefuses() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, mentions);
    QFile f(dir_.filePath("bad.flv"));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    f.close();
    QString error;
    QVERIFY(!FlvMedia::load(f.fileName(), &error));
    QVERIFY(error.contains(f.fileName()));
    QVERIFY2(error.contains(mentions), qPrintable(error));
    QVERIFY(!FlvMedia::load(dir_.filePath("missing.flv"), &error));
    QVERIFY(!FlvMedia::load(screenFile(), &error, 10)); // over the size cap
    QVERIFY(error.contains("larger than"));
}

void TestFlvLoop::pacesAndLoops() {
    platform::VirtualClock clock;
    const auto m = FlvMedia::load(screenFile(), nullptr);
    QVERIFY(m);
    QList<Sent> sent;
    FlvLoop loop(m, [&](const FlvMedia::Tag& t, quint32 ts) { sent.append({t.type, ts}); });
    QSignalSpy rounds(&loop, &FlvLoop::roundStarting);
    loop.start();
    QCOMPARE(sent.size(), 1); // the key frame at once
    QCOMPARE(rounds.size(), 1);
    clock.advance(99);
    QCOMPARE(sent.size(), 1);
    clock.advance(1);
    QCOMPARE(sent.size(), 2);
    QCOMPARE(sent.last().ts, 100u);
    clock.advance(500); // 600: round two begins with the key frame again
    QCOMPARE(sent.size(), 6);
    QCOMPARE(rounds.size(), 2);
    QCOMPARE(sent.last().type, quint8(9));
    QCOMPARE(sent.last().ts, 600u);
    clock.advance(1200 - 600 + 400); // through round three
    QList<quint32> stamps;
    for (const Sent& s : sent)
        stamps << s.ts;
    QCOMPARE(stamps,
             (QList<quint32>{0, 100, 200, 300, 400, 600, 700, 800, 900, 1000, 1200, 1300, 1400, 1500, 1600}));
    QCOMPARE(loop.roundsCompleted(), 3);
    QCOMPARE(loop.tagsSent(), quint64(15));
    loop.stop();
    clock.advance(10000);
    QCOMPARE(sent.size(), 15);
    QCOMPARE(clock.armedCount(), 0);
}

void TestFlvLoop::skipsAheadAfterAStall() {
    StallClock clock;
    const auto m = FlvMedia::load(screenFile(), nullptr);
    QVERIFY(m);
    QList<Sent> sent;
    FlvLoop loop(m, [&](const FlvMedia::Tag& t, quint32 ts) { sent.append({t.type, ts}); });
    loop.start();
    QCOMPARE(sent.size(), 1);
    // The timer fires once, 60 s late: the loop sends the next tag and carries on from there rather
    // than sending the hundreds it missed.
    clock.jump(60000);
    clock.fireDue();
    QCOMPARE(sent.size(), 2);
    QCOMPARE(sent.last().ts, 100u);
    for (int step = 0; step < 6; ++step) {
        clock.jump(100);
        clock.fireDue();
    }
    // On time again from there: the rest of the round and the next one's key frame.
    QList<quint32> stamps;
    for (const Sent& s : sent)
        stamps << s.ts;
    QCOMPARE(stamps, (QList<quint32>{0, 100, 200, 300, 400, 600, 700}));
}

void TestFlvLoop::stopFromTheSink() {
    platform::VirtualClock clock;
    const auto m = FlvMedia::load(screenFile(), nullptr);
    QVERIFY(m);
    int n = 0;
    std::unique_ptr<FlvLoop> loop;
    loop = std::make_unique<FlvLoop>(m, [&](const FlvMedia::Tag&, quint32) {
        if (++n == 3) loop->stop();
    });
    loop->start();
    clock.advance(5000);
    QCOMPARE(n, 3);
    QVERIFY(!loop->isRunning());
}

QTEST_GUILESS_MAIN(TestFlvLoop)
#include "tst_flv_loop.moc"
