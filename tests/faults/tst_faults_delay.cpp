// Delay and jitter on the path (vde switches joined by a wirefilter; the kernel here has no netem): the
// attendee's join time and rejoin time (after the service drops it) with a 300 ms round trip give or take
// 50 ms, against the same wire without delay.

#include "netlab.h"

#include <QtTest>
#include <algorithm>

using namespace faults;

namespace {

// TCP connect times (one round trip each) from the attendee's namespace to the service's web port.
QList<double> connectTimesMs(const NetLab& lab, int samples) {
    QList<double> out;
    for (int i = 0; i < samples; ++i) {
        const CommandResult r =
            run(QStringLiteral("ip"),
                {"netns", "exec", lab.attendeeNs(0), "curl", "-s", "-m", "5", "-o", "/dev/null", "-w",
                 "%{time_connect}",
                 QStringLiteral("http://%1:%2/").arg(lab.serviceAddress()).arg(LabService::kWebPort)});
        bool ok = false;
        const double s = QString::fromUtf8(r.output).toDouble(&ok);
        if (ok && s > 0) out << s * 1000.0;
    }
    std::sort(out.begin(), out.end());
    return out;
}

} // namespace

class TestFaultsDelay : public QObject {
    Q_OBJECT
private slots:
    void joinAndRejoin_data();
    void joinAndRejoin();
};

void TestFaultsDelay::joinAndRejoin_data() {
    QTest::addColumn<QString>("delay"); // each way, wirefilter's form
    QTest::addColumn<double>("minRttMs");
    QTest::addColumn<double>("maxRttMs");
    QTest::newRow("no delay") << QString() << 0.0 << 50.0;
    QTest::newRow("300 ms round trip, 50 ms jitter") << QStringLiteral("150+25") << 200.0 << 450.0;
}

void TestFaultsDelay::joinAndRejoin() {
    QFETCH(QString, delay);
    QFETCH(double, minRttMs);
    QFETCH(double, maxRttMs);
    if (const QString why = NetLab::unavailableReason(NetLab::Link::Wire); !why.isEmpty())
        QSKIP(qPrintable(why));
    NetLab lab;
    QString error;
    QVERIFY2(lab.build(1, &error, NetLab::Link::Wire, delay), qPrintable(error));
    LabService service(lab);
    QVERIFY2(service.start(&error), qPrintable(error));

    // The wire does what it was told.
    const QList<double> rtt = connectTimesMs(lab, 7);
    QVERIFY(rtt.size() == 7);
    QVERIFY2(rtt.first() >= minRttMs && rtt.last() <= maxRttMs,
             qPrintable(QStringLiteral("round trips %1 .. %2 ms").arg(rtt.first()).arg(rtt.last())));

    auto ann = startAttendee(lab, service, 0, QStringLiteral("Ann"));
    QVERIFY(ann);
    const qint64 joined = ann->waitEvent(kEstablished, kJoinWaitMs);
    QVERIFY2(joined >= 0, ann->log().right(2000).constData());
    const qint64 joinMs = joined - ann->startedAtMs();
    QVERIFY(ann->waitEvent(kPing, 5000, joined) >= 0);

    // The service drops the attendee: a closed code, then the rejoin walk.
    const QString id = service.clientIdOf(QStringLiteral("Ann"));
    QVERIFY(!id.isEmpty());
    const qint64 dropped = lab.nowMs();
    QVERIFY(service
                .admin(QStringLiteral("POST"), QStringLiteral("/admin/drop"),
                       {{QStringLiteral("meeting"), QLatin1String(LabService::kDirectory)},
                        {QStringLiteral("clientId"), id}})
                .value(QStringLiteral("ok"))
                .toBool());
    const qint64 lost = ann->waitEvent(kLost, 10000, dropped);
    QVERIFY(lost >= 0);
    const qint64 found = ann->waitEvent(kFound, walkPeriodMs(*ann) + 5000, lost);
    QVERIFY2(found >= 0, ann->log().right(2000).constData());
    QVERIFY(ann->waitEvent(kChatHistory, 10000, found) >= 0);
    if (minRttMs > 0) {
        // the lookup and the connection need several round trips each
        QVERIFY2(joinMs >= 3 * minRttMs, qPrintable(QStringLiteral("joined in %1 ms").arg(joinMs)));
    }

    qInfo("figures: wire delay '%s' each way: TCP connect round trip median %.0f ms, min %.0f, worst %.0f (7 "
          "samples); "
          "join (lookup + connection) %lld ms; after a drop, lost %lld ms later and found %lld ms after the "
          "loss",
          qPrintable(delay.isEmpty() ? QStringLiteral("none") : delay), rtt.at(3), rtt.first(), rtt.last(),
          joinMs, lost - dropped, found - lost);
    ann->stop();
    service.process().stop();
}

QTEST_GUILESS_MAIN(TestFaultsDelay)
#include "tst_faults_delay.moc"
