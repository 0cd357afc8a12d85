// The connection figures over the in-memory server in virtual time: what the connection uses, the
// time since joining, each loss with the time its rejoin took, the round trip of the protocol's ping
// (at most one every 10 s), and the shared-screen and audio streams' codecs, size, rates and buffer.
#include "ModelsFixture.h"

#include "control/event/ConnectionEvent.h"
#include "model/StreamViewerModelLocator.h"
#include "model/domain/Meeting.h"
#include "model/presentation/ConnectionDiagnostics.h"
#include "model/presentation/MainViewPresentationModel.h"
#include "utilities/VoipMananger.h"
#include "utilities/logging/SimpleLogger.h"

#include <QJsonDocument>
#include <QSignalSpy>
#include <QtTest>
#include <memory>

using testsupport::advance;
using testsupport::kMeetingApp;
using testsupport::PipeNetwork;
using testsupport::settle;

class TestDiagnostics : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void connectionFigures();
    void lossesAndRejoins();
    void roundTripAtMostEveryTenSeconds();
    void streamFigures();
    void noMeetingNoFigures();

private:
    MainViewPresentationModel* join(const QString& extra = QString());
    std::unique_ptr<platform::VirtualClock> clock_;
    std::unique_ptr<PipeNetwork> net_;
};

void TestDiagnostics::init() {
    clock_ = std::make_unique<platform::VirtualClock>();
    net_ = std::make_unique<PipeNetwork>();
    SimpleLogger::resetForTests();
    VoipMananger::resetForTests();
    VoipMananger::setMicrophoneFactory([] { return nullptr; });
}

void TestDiagnostics::cleanup() {
    StreamViewerModelLocator::destroy();
    settle();
    VoipMananger::resetForTests();
    VoipMananger::setMicrophoneFactory({});
    net_.reset();
    clock_.reset();
}

MainViewPresentationModel* TestDiagnostics::join(const QString& extra) {
    testsupport::meetingParameters(extra);
    MainViewPresentationModel* m = StreamViewerModelLocator::getMainViewPresentationModel();
    settle();
    return m;
}

void TestDiagnostics::connectionFigures() {
    ConnectionDiagnostics d;
    QSignalSpy changed(&d, &ConnectionDiagnostics::figuresChanged);
    join();
    Meeting* meeting = StreamViewerModelLocator::getCurrentMeeting();
    QVERIFY(meeting->netConnection()->connected());
    advance(*clock_, 5000);
    // refreshed once a second, not on every event
    QVERIFY(changed.count() >= 5 && changed.count() <= 6);
    const QVariantMap f = d.figures();
    QCOMPARE(f["connected"].toBool(), true);
    QCOMPARE(f["protocol"].toString(), QString("rtmp"));
    QCOMPARE(f["host"].toString(), QString("h"));
    QCOMPARE(f["port"].toString(), QString("1935"));
    QCOMPARE(f["objectEncoding"].toString(),
             meeting->netConnection()->sessionEncoding() == rtmp::AmfEncoding::Amf3 ? QString("AMF3")
                                                                                    : QString("AMF0"));
    // joining is seen at the next refresh, within a second
    QVERIFY2(f["secondsSinceJoined"].toInt() >= 4 && f["secondsSinceJoined"].toInt() <= 5,
             qPrintable(f["secondsSinceJoined"].toString()));
    QCOMPARE(f["losses"].toInt(), 0);
    // the server's own pings are counted as they come
    net_->clientOf(kMeetingApp)->call(QStringLiteral("onClientConnectivityCheck"));
    settle();
    advance(*clock_, 3000);
    QCOMPARE(d.figures()["serverPings"].toInt(), 1);
    QCOMPARE(d.figures()["secondsSinceServerPing"].toInt(), 3);
    // the same figures as one JSON object (the headless attendee's closing line)
    QCOMPARE(d.toJson()["port"].toString(), QString("1935"));
}

void TestDiagnostics::lossesAndRejoins() {
    ConnectionDiagnostics d;
    join();
    advance(*clock_, 3000);
    net_->clientOf(kMeetingApp)->disconnect("gone");
    settle();
    QVERIFY(StreamViewerModelLocator::getCurrentMeeting()->isLost());
    advance(*clock_, 2000);
    QVariantMap f = d.figures();
    QCOMPARE(f["losses"].toInt(), 1);
    QCOMPARE(f["rejoins"].toInt(), 0);
    QCOMPARE(f["lost"].toBool(), true);
    QCOMPARE(f["lossList"].toList().size(), 1);
    QCOMPARE(f["lossList"].toList()[0].toMap()["rejoined"].toBool(), false);
    // lost 3 s after the connection; joining is seen within a second of it
    QVERIFY(f["lossList"].toList()[0].toMap()["atSeconds"].toInt() >= 2 &&
            f["lossList"].toList()[0].toMap()["atSeconds"].toInt() <= 3);
    // the walk comes round again (its delay is 5 s) and the meeting is back
    for (int i = 0; i < 120 && StreamViewerModelLocator::getCurrentMeeting()->isLost(); ++i)
        advance(*clock_, 250);
    QVERIFY(!StreamViewerModelLocator::getCurrentMeeting()->isLost());
    d.refresh();
    f = d.figures();
    QCOMPARE(f["losses"].toInt(), 1);
    QCOMPARE(f["rejoins"].toInt(), 1);
    QCOMPARE(f["lost"].toBool(), false);
    const QVariantMap loss = f["lossList"].toList()[0].toMap();
    QCOMPARE(loss["rejoined"].toBool(), true);
    // lost at 3 s; the rejoin took the walk's delay at the most (a tick of the test's pump on top)
    QVERIFY2(loss["rejoinMs"].toLongLong() > 0 && loss["rejoinMs"].toLongLong() <= 5250,
             qPrintable(QString::number(loss["rejoinMs"].toLongLong())));
    QCOMPARE(d.losses().size(), 1);
}

void TestDiagnostics::roundTripAtMostEveryTenSeconds() {
    ConnectionDiagnostics d;
    join();
    advance(*clock_, 1000);
    QCOMPARE(d.pingsSent(), 1);
    QCOMPARE(d.lastRoundTripMs(), 0); // the in-memory pipe takes no virtual time
    advance(*clock_, 1000);           // the figures show it at their next refresh
    QCOMPARE(d.figures()["roundTripMs"].toInt(), 0);
    QCOMPARE(d.pingsSent(), 1);
    QVERIFY(!StreamViewerModelLocator::getCurrentMeeting()->netConnection()->pingOutstanding());
    // one ping every 10 s over a minute, never more
    advance(*clock_, 60000);
    QVERIFY2(d.pingsSent() >= 6 && d.pingsSent() <= 7, qPrintable(QString::number(d.pingsSent())));
}

void TestDiagnostics::streamFigures() {
    ConnectionDiagnostics d;
    MainViewPresentationModel* m = join("desktopStream=desk&audioStream=conf&audioStreamBufferTime=2");
    rtmp::LocalPublisher* desk = net_->server.publishLocal(kMeetingApp, "desk");
    rtmp::LocalPublisher* conf = net_->server.publishLocal(kMeetingApp, "conf");
    QVERIFY(desk && conf);
    m->createDesktopVideoStream();
    m->desktopNetStream()->play(m->desktopStreamPath());
    m->createAudioStream();
    settle();
    advance(*clock_, 1000);
    // ten 1000-byte screen-video tags a second (a key frame's first byte: 0x13) and Speex audio
    quint32 ts = 0;
    for (int second = 0; second < 2; ++second) {
        for (int i = 0; i < 10; ++i) {
            desk->sendVideo(ts += 100, QByteArray(1, char(0x13)) + QByteArray(999, '\0'));
            conf->sendAudio(ts, QByteArray(1, char(0xB2)) + QByteArray(41, '\0'));
            settle(2);
        }
        advance(*clock_, 1000, 1000);
    }
    const QVariantMap screen = d.figures()["sharedScreen"].toMap();
    QCOMPARE(screen["codec"].toString(), QString("Screen video"));
    QCOMPARE(screen["kbps"].toDouble(), 80.0);
    QVERIFY(screen.contains("width") && screen.contains("fps"));
    const QVariantMap audio = d.figures()["audio"].toMap();
    QCOMPARE(audio["playing"].toBool(), true);
    QCOMPARE(audio["codec"].toString(), QString("Speex"));
    QCOMPARE(audio["bufferTimeMs"].toInt(), qRound(m->audioNetStream()->bufferTime() * 1000));
    QVERIFY(audio.contains("bufferedMs"));
    // the stream closed: its rates are not carried on
    m->closeAudioStream();
    settle();
    d.refresh();
    QCOMPARE(d.figures()["audio"].toMap()["playing"].toBool(), false);
}

void TestDiagnostics::noMeetingNoFigures() {
    ConnectionDiagnostics d;
    advance(*clock_, 2000);
    QVERIFY(!StreamViewerModelLocator::existingInstance()); // it made none
    QCOMPARE(d.figures()["connected"].toBool(), false);
    QCOMPARE(d.figures()["secondsSinceJoined"].toInt(), -1);
    QCOMPARE(d.pingsSent(), 0);
}

QTEST_GUILESS_MAIN(TestDiagnostics)
#include "tst_diagnostics.moc"
