// Packet loss between a joined attendee and the service (each direction, from nftables): the attendee
// stays joined, the shared screen keeps updating (its decoded picture rate against the same attendee's
// rate without loss just before), and every chat line the host sends during the loss arrives.

#include "netlab.h"

#include <QtTest>

#include <algorithm>
#include <cmath>

using namespace faults;

namespace {

// The decoded picture count of the attendee's last screen line read by `atMs`.
double decodedBy(const NodeProcess& p, qint64 atMs) {
    double decoded = -1;
    for (const NodeProcess::Line& l : p.lines()) {
        if (l.atMs > atMs) break;
        if (l.json.contains(QStringLiteral("screen")))
            decoded =
                l.json.value(QStringLiteral("screen")).toObject().value(QStringLiteral("decoded")).toDouble();
    }
    return decoded;
}

int screenLines(const NodeProcess& p) {
    int n = 0;
    for (const NodeProcess::Line& l : p.lines())
        n += l.json.contains(QStringLiteral("screen"));
    return n;
}

// Waits for `seconds` more screen lines (one a second), posting one chat line after each when `chat`
// is set; returns false when the lines stop coming.
bool followScreen(NodeProcess& p, int seconds, const LabService* chatVia, QStringList* sent,
                  QList<qint64>* marks) {
    for (int i = 0; i < seconds; ++i) {
        const int n = screenLines(p);
        if (!waitUntil([&] { return screenLines(p) > n || !p.isRunning(); }, 5000) || !p.isRunning())
            return false;
        marks->append(p.lines().last().atMs);
        if (chatVia) {
            const QString line = QStringLiteral("line %1 during loss").arg(sent->size() + 1);
            if (!chatVia->postChat(line)) return false;
            sent->append(line);
        }
    }
    return true;
}

} // namespace

class TestFaultsLoss : public QObject {
    Q_OBJECT
private slots:
    void loss_data();
    void loss();
};

void TestFaultsLoss::loss_data() {
    QTest::addColumn<int>("percent");
    QTest::newRow("5 %") << 5;
    QTest::newRow("20 %") << 20;
}

void TestFaultsLoss::loss() {
    QFETCH(int, percent);
    if (const QString why = NetLab::unavailableReason(); !why.isEmpty()) QSKIP(qPrintable(why));
    const int baselineSeconds = longRun() ? 30 : 10;
    const int lossSeconds = longRun() ? 60 : 15;
    NetLab lab;
    QString error;
    QVERIFY2(lab.build(1, &error), qPrintable(error));
    LabService service(lab);
    QVERIFY2(service.start(&error), qPrintable(error));
    auto ann = startAttendee(lab, service, 0, QStringLiteral("Ann"), {QStringLiteral("--count-frames")});
    QVERIFY(ann);
    QVERIFY2(ann->waitEvent(kEstablished, kJoinWaitMs) >= 0, ann->log().right(2000).constData());
    QVERIFY(ann->waitEvent(kChatHistory, 5000) >= 0);

    // Without loss first, for the rate to compare with.
    QStringList none;
    QList<qint64> base;
    QVERIFY(followScreen(*ann, 1, nullptr, &none, &base)); // the stream has started
    base.clear();
    QVERIFY(followScreen(*ann, baselineSeconds, nullptr, &none, &base));
    const double baseFps = (decodedBy(*ann, base.last()) - decodedBy(*ann, base.first())) /
                           (double(base.last() - base.first()) / 1000.0);

    QVERIFY2(lab.setLoss(percent, &error), qPrintable(error));
    const qint64 lossFrom = lab.nowMs();
    QStringList sent;
    QList<qint64> marks;
    const bool followed = followScreen(*ann, lossSeconds, &service, &sent, &marks);
    const qint64 seen = lab.counterPackets(QStringLiteral("seen"));
    const qint64 dropped = lab.counterPackets(QStringLiteral("lost"));
    QVERIFY2(lab.clearFaults(&error), qPrintable(error));
    QVERIFY2(followed, "the attendee's screen lines stopped during the loss");
    const double lossFps = (decodedBy(*ann, marks.last()) - decodedBy(*ann, marks.first())) /
                           (double(marks.last() - marks.first()) / 1000.0);
    // The loss asked for is what the path had: the dropped count lies within four standard deviations
    // of the binomial mean (a few hundred packets make a factor-of-two band fail now and then at 5 %).
    QVERIFY(seen > 100);
    const double droppedPercent = 100.0 * double(dropped) / double(seen);
    const double p = percent / 100.0;
    const double mean = double(seen) * p;
    const double spread = 4.0 * std::sqrt(double(seen) * p * (1.0 - p));
    QVERIFY2(dropped > 0 && std::abs(double(dropped) - mean) <= spread,
             qPrintable(QStringLiteral("%1 of %2 packets dropped").arg(dropped).arg(seen)));
    // The longest time without a new picture, to the second of the screen lines.
    qint64 longestStill = 0;
    for (int i = 1, from = 0; i < marks.size(); ++i) {
        if (decodedBy(*ann, marks[i]) > decodedBy(*ann, marks[from]))
            from = i;
        else
            longestStill = std::max(longestStill, marks[i] - marks[from]);
    }
    // The picture keeps changing: something new in every fifth of the lossy time.
    const int slice = std::max(1, int(marks.size()) / 5);
    for (int i = slice; i < marks.size(); i += slice)
        QVERIFY2(
            decodedBy(*ann, marks[i]) > decodedBy(*ann, marks[i - slice]),
            qPrintable(
                QStringLiteral("no new picture between s %1 and s %2 of the loss").arg(i - slice).arg(i)));

    // Every line arrives, once each, in order.
    QVERIFY2(waitUntil([&] { return ann->count(kChatMessage, lossFrom) >= sent.size(); }, 20000),
             qPrintable(QStringLiteral("%1 of %2 chat lines arrived")
                            .arg(ann->count(kChatMessage, lossFrom))
                            .arg(sent.size())));
    QStringList received;
    for (const NodeProcess::Line& l : ann->events(kChatMessage, lossFrom))
        received << chatContents(l.json);
    QCOMPARE(received, sent);
    QCOMPARE(ann->count(kLost), 0);
    QCOMPARE(ann->count(kEstablished), 1);

    qInfo("figures: %d %% loss each way for %d s (%lld of %lld packets dropped, %.1f %%): %.2f pictures/s "
          "(%.2f without loss over %d s, %.0f %%), longest time without a new picture %lld ms; "
          "%lld chat lines sent, all received; no loss announced",
          percent, lossSeconds, dropped, seen, droppedPercent, lossFps, baseFps, baselineSeconds,
          baseFps > 0 ? 100.0 * lossFps / baseFps : 0.0, longestStill, qlonglong(sent.size()));
    ann->stop();
    service.process().stop();
}

QTEST_GUILESS_MAIN(TestFaultsLoss)
#include "tst_faults_loss.moc"
