// The service killed (SIGKILL, as a crash) with attendees connected from two namespaces, and started
// again on the same addresses: every attendee announces the loss once and is found again once, and a
// chat line sent after the restart reaches each of them. The 200-attendee form of this is the benchmark
// tests/bench/faults/herd.sh.

#include "netlab.h"

#include <QtTest>
#include <algorithm>

using namespace faults;

class TestFaultsRestart : public QObject {
    Q_OBJECT
private slots:
    void everyAttendeeFoundAgain_data();
    void everyAttendeeFoundAgain();
};

void TestFaultsRestart::everyAttendeeFoundAgain_data() {
    QTest::addColumn<int>("attendees");
    QTest::newRow("10 attendees") << 10;
}

void TestFaultsRestart::everyAttendeeFoundAgain() {
    QFETCH(int, attendees);
    if (const QString why = NetLab::unavailableReason(); !why.isEmpty()) QSKIP(qPrintable(why));
    NetLab lab;
    QString error;
    QVERIFY2(lab.build(2, &error), qPrintable(error));
    LabService service(lab);
    QVERIFY2(service.start(&error), qPrintable(error));
    std::vector<std::unique_ptr<NodeProcess>> people;
    for (int i = 0; i < attendees; ++i) {
        people.push_back(startAttendee(lab, service, i % 2, QStringLiteral("Attendee%1").arg(i)));
        QVERIFY(people.back());
    }
    for (auto& p : people)
        QVERIFY2(p->waitEvent(kEstablished, kJoinWaitMs) >= 0, qPrintable(p->name()));

    const qint64 killed = lab.nowMs();
    service.process().kill();
    for (auto& p : people)
        QVERIFY2(p->waitEvent(kLost, 10000, killed) >= 0, qPrintable(p->name()));
    const qint64 restarted = lab.nowMs();
    QVERIFY2(service.start(&error), qPrintable(error));
    QList<qint64> back;
    const int walkMs = walkPeriodMs(*people.front());
    for (auto& p : people) {
        const qint64 found = p->waitEvent(kFound, walkMs + 10000, restarted);
        QVERIFY2(found >= 0, qPrintable(p->name() + QStringLiteral(" was not found again")));
        back << found - restarted;
    }
    const QString line = QStringLiteral("after the restart");
    for (auto& p : people)
        QVERIFY(p->waitEvent(kChatHistory, 10000, restarted) >= 0);
    QVERIFY(service.postChat(line));
    for (auto& p : people) {
        QVERIFY2(waitUntil([&] { return p->count(kChatMessage, restarted) >= 1; }, 10000),
                 qPrintable(p->name()));
        QCOMPARE(chatContents(p->events(kChatMessage, restarted).first().json), QStringList{line});
        QCOMPARE(p->count(kLost), 1);
        QCOMPARE(p->count(kFound), 1);
    }
    std::sort(back.begin(), back.end());
    qInfo("figures: %d attendees; after the restart found again in median %lld ms, last %lld ms "
          "(restart %lld ms after the kill; walk period %d ms)",
          attendees, back.at(back.size() / 2), back.last(), restarted - killed, walkMs);
    for (auto& p : people)
        p->stop();
    service.process().stop();
}

QTEST_GUILESS_MAIN(TestFaultsRestart)
#include "tst_faults_restart.moc"
