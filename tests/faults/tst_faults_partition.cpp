// A joined attendee cut off from the service, both ways and (half-open TCP) only in the service's
// direction: the liveness watch announces the loss 20 s after the last ping (no closed code arrives),
// the walk keeps trying through the partition, the attendee is found again within one walk period of
// the heal, and the chat lines the host sent meanwhile are in the history it gets back.

#include "netlab.h"

#include <QtTest>

using namespace faults;

Q_DECLARE_METATYPE(faults::NetLab::Drop)

class TestFaultsPartition : public QObject {
    Q_OBJECT
private slots:
    void partition_data();
    void partition();
};

void TestFaultsPartition::partition_data() {
    QTest::addColumn<NetLab::Drop>("drop");
    QTest::newRow("both ways") << NetLab::Drop::BothWays;
    QTest::newRow("server to client only (half-open)") << NetLab::Drop::ServerToClient;
}

void TestFaultsPartition::partition() {
    QFETCH(NetLab::Drop, drop);
    if (const QString why = NetLab::unavailableReason(); !why.isEmpty()) QSKIP(qPrintable(why));
    // Long enough for the 20 s watch to show inside it and for the walk's first attempts after it (one
    // period of the walk, 5 s with the service's lists) to meet the partition.
    const int partitionMs = 30000;
    NetLab lab;
    QString error;
    QVERIFY2(lab.build(1, &error), qPrintable(error));
    LabService service(lab);
    QVERIFY2(service.start(&error), qPrintable(error));
    auto ann = startAttendee(lab, service, 0, QStringLiteral("Ann"));
    QVERIFY(ann);
    QVERIFY2(ann->waitEvent(kEstablished, kJoinWaitMs) >= 0, ann->log().right(2000).constData());
    QVERIFY2(ann->waitEvent(kPing, 5000, -1, 2) >= 0, ann->log().right(2000).constData());
    const int walkMs = walkPeriodMs(*ann);
    QVERIFY(walkMs > 0);

    const qint64 cut = lab.nowMs();
    QVERIFY2(lab.setPartition(drop, &error), qPrintable(error));
    const QString before = QStringLiteral("said while cut off, before the loss showed");
    QVERIFY(service.postChat(before));

    const qint64 lost = ann->waitEvent(kLost, 30000, cut);
    QVERIFY2(lost >= 0, "no loss announced during the partition");
    qint64 lastPing = -1;
    for (const NodeProcess::Line& l : ann->events(kPing))
        if (l.atMs < lost) lastPing = l.atMs;
    const qint64 silence = lost - lastPing;
    // The watch, not a closed code: 20 s after the last ping (give or take the test's reading of lines).
    QVERIFY2(silence >= 19500 && silence <= 21500,
             qPrintable(QStringLiteral("lost %1 ms after the last ping").arg(silence)));
    QVERIFY(lost - cut >= 18000);
    const QString after = QStringLiteral("said while cut off, after the loss showed");
    QVERIFY(service.postChat(after));

    // The rest of the partition: nothing may be found while it holds.
    const qint64 heal = cut + partitionMs;
    QVERIFY(lost < heal);
    QCOMPARE(ann->waitEvent(kFound, int(heal - lab.nowMs()), cut), qint64(-1));
    const qint64 attempts = lab.counterPackets(QStringLiteral("attempts"));
    const int countdowns = ann->count(kCountdown, lost);
    QVERIFY2(attempts > 0, "the walk made no attempt during the partition");
    QVERIFY2(countdowns > 0, "the walk's countdown never ran during the partition");

    const qint64 healed = lab.nowMs();
    QVERIFY2(lab.clearFaults(&error), qPrintable(error));
    const qint64 found = ann->waitEvent(kFound, walkMs + 5000, cut);
    QVERIFY2(found >= 0, ann->log().right(3000).constData());
    QVERIFY2(found - healed <= walkMs,
             qPrintable(QStringLiteral("found %1 ms after the heal").arg(found - healed)));
    QVERIFY2(ann->waitEvent(kChatHistory, 10000, found) >= 0, "no chat history after the rejoin");
    const QStringList history = chatContents(ann->events(kChatHistory, found).first().json);
    QVERIFY2(history.contains(before) && history.contains(after),
             qPrintable(history.join(QLatin1String(" | "))));
    QCOMPARE(ann->count(kLost), 1);
    QCOMPARE(ann->count(kFound), 1);
    QCOMPARE(ann->count(kEstablished), 1);

    qInfo("figures: partition %d ms; lost %lld ms after the cut, %lld ms after the last ping; "
          "%lld attempts (SYNs) dropped and %d countdown lines during it; found %lld ms after the heal "
          "(walk period %d ms); history after found holds %lld lines",
          partitionMs, lost - cut, silence, attempts, countdowns, found - healed, walkMs,
          qlonglong(history.size()));
    ann->stop();
    service.process().stop();
}

QTEST_GUILESS_MAIN(TestFaultsPartition)
#include "tst_faults_partition.moc"
