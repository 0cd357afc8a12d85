#include "ModelsFixture.h"

#include "media/Microphone.h"
#include "media/WavFile.h"
#include "platform/Settings.h"
#include "utilities/StubIVoipManager.h"
#include "utilities/VoipMananger.h"
#include "utilities/logging/SimpleLogger.h"

#include <QTemporaryDir>
#include <QtTest>
#include <cmath>

using testsupport::PipeNetwork;
using testsupport::settle;

namespace {

const QString kPhoneApp = QStringLiteral("phone");

VoipMananger* fresh() {
    VoipMananger::setStubMode(false);
    return static_cast<VoipMananger*>(VoipMananger::getInstance());
}

int logged(const QString& text) {
    return int(SimpleLogger::messages.filter(text).size());
}

bool hasLine(const QString& text) {
    for (const QString& line : SimpleLogger::messages)
        if (line.endsWith(QStringLiteral(": ") + text)) return true;
    return false;
}

} // namespace

class TestVoip : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void oneManagerMadeOnFirstUse();
    void creationMakesAmf0TheDefault();
    void microphoneSetUp_data();
    void microphoneSetUp();
    void noMicrophone();
    void firstCallConnectsThenCalls();
    void callOnConnectedConnectionGoesAtOnce();
    void attachReleasesAndRestoresStreams();
    void muteRestoresGain();
    void hangupWithoutConnection();
    void hangupSendsAttachedId();
    void touchTonesOnlyWhenConnected();
    void connectionEnds_data();
    void connectionEnds();
    void incomingVolume();
    void serverCallsAccepted();
    void stubModeDoesNothing();

private:
    std::unique_ptr<platform::VirtualClock> clock_;
    std::unique_ptr<PipeNetwork> net_;
    QTemporaryDir dir_;
    QString wav_;
    int microphonesMade_ = 0;
};

void TestVoip::initTestCase() {
    QVERIFY(dir_.isValid());
    wav_ = dir_.filePath("tone.wav");
    media::WavWriter writer;
    QVERIFY(writer.open(wav_, 8000, 1));
    std::vector<qint16> samples(4000);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = qint16(8000 * std::sin(double(i) * 0.2));
    QVERIFY(writer.write(samples.data(), qint64(samples.size())));
    QVERIFY(writer.close());
}

void TestVoip::init() {
    clock_ = std::make_unique<platform::VirtualClock>();
    net_ = std::make_unique<PipeNetwork>();
    testsupport::meetingParameters();
    SimpleLogger::resetForTests();
    VoipMananger::resetForTests();
    rtmp::MediaConnection::setDefaultObjectEncoding(rtmp::MediaConnection::Encoding::Amf3);
    microphonesMade_ = 0;
    VoipMananger::setMicrophoneFactory([this] {
        ++microphonesMade_;
        auto* mic = new media::Microphone(-1);
        mic->setFileSource(wav_, media::Microphone::FilePacing::AsFastAsPossible);
        return mic;
    });
}

void TestVoip::cleanup() {
    VoipMananger::resetForTests();
    VoipMananger::setMicrophoneFactory({});
    settle();
    rtmp::MediaConnection::setDefaultObjectEncoding(rtmp::MediaConnection::Encoding::Amf3);
    net_.reset();
    settle();
    clock_.reset();
}

void TestVoip::oneManagerMadeOnFirstUse() {
    IVoipManager* first = VoipMananger::getInstance();
    QVERIFY(dynamic_cast<VoipMananger*>(first));
    QCOMPARE(VoipMananger::getInstance(), first);
    QCOMPARE(microphonesMade_, 1);
    // a holder of the shared form keeps its manager when another is installed
    std::shared_ptr<IVoipManager> held = VoipMananger::sharedInstance();
    VoipMananger::setStubMode(false);
    QVERIFY(VoipMananger::getInstance() != held.get());
    held->muteMicrophone(true); // still alive
}

void TestVoip::creationMakesAmf0TheDefault() {
    QCOMPARE(rtmp::MediaConnection::defaultObjectEncoding(), rtmp::MediaConnection::Encoding::Amf3);
    rtmp::MediaConnection before;
    VoipMananger* v = fresh();
    QCOMPARE(rtmp::MediaConnection::defaultObjectEncoding(), rtmp::MediaConnection::Encoding::Amf0);
    QCOMPARE(before.objectEncoding(), rtmp::MediaConnection::Encoding::Amf3); // made earlier: unchanged
    rtmp::MediaConnection after;
    QCOMPARE(after.objectEncoding(), rtmp::MediaConnection::Encoding::Amf0);
    v->connect();
    settle();
    QCOMPARE(net_->clientOf(kPhoneApp)->objectEncoding(), rtmp::AmfEncoding::Amf0);
    QCOMPARE(net_->clientOf(kPhoneApp)->connectRequest().arguments.size(), 0); // the URL only
    QCOMPARE(VoipMananger::connectionUrl(), platform::Settings::instance().voipServerUrl());
}

void TestVoip::microphoneSetUp_data() {
    QTest::addColumn<QString>("echopath");
    QTest::addColumn<int>("expected");
    QTest::newRow("absent") << "" << 128;
    QTest::newRow("given") << "voipEchopath=256" << 256;
    QTest::newRow("not a number") << "voipEchopath=long" << 128;
}

void TestVoip::microphoneSetUp() {
    QFETCH(QString, echopath);
    QFETCH(int, expected);
    if (!echopath.isEmpty()) ParametersManager::setParamsFromQueryString(echopath);
    VoipMananger* v = fresh();
    media::Microphone* mic = v->mic();
    QVERIFY(mic);
    QCOMPARE(mic->codec(), QString("Speex"));
    QVERIFY(mic->echoSuppression());
    QCOMPARE(mic->silenceLevel(), 0);
    QCOMPARE(mic->silenceTimeout(), 2000);
    QCOMPARE(mic->framesPerPacket(), 1);
    QCOMPARE(mic->gain(), 50);
    QCOMPARE(mic->rate(), 8);
    QCOMPARE(mic->enhancedMode(), media::Microphone::EnhancedMode::FullDuplex);
    QVERIFY(!mic->autoGain());
    QVERIFY(mic->nonLinearProcessing());
    QCOMPARE(mic->echoPath(), expected);
    QCOMPARE(v->micIndex(), mic->index());
    QCOMPARE(mic->state(), media::Microphone::State::Stopped); // prepared, not capturing
}

void TestVoip::noMicrophone() {
    VoipMananger::setMicrophoneFactory([] { return nullptr; });
    VoipMananger* v = fresh();
    QVERIFY(!v->mic());
    QVERIFY(hasLine("no microphone available."));
    QCOMPARE(v->micIndex(), VoipMananger::kInitialMicIndex);
    v->muteMicrophone(true); // nothing to mute
    // the call still goes, with a publish stream that carries no sound
    v->connect();
    settle();
    v->makeCall("1", "", QVariantList());
    settle();
    QVERIFY(v->outgoingNetStream());
    QCOMPARE(net_->clientOf(kPhoneApp)->publishedStreams(), QStringList{"publish"});
    QVERIFY(logged("no microphone available.") >= 2); // stream set-up tried again
}

void TestVoip::firstCallConnectsThenCalls() {
    ParametersManager::setParamsFromQueryString("voipAccount=700123");
    VoipMananger* v = fresh();
    QSignalSpy micStates(v->mic(), &media::Microphone::stateChanged);
    v->makeCall("555", "acct", QVariantList{1});
    QVERIFY(hasLine("This is not connected to a server"));
    QVERIFY(v->makeCallWhenConnected());
    QVERIFY(v->netConnection());
    const QString record = SimpleLogger::messages.filter("\"number\":\"555\"").value(0);
    QVERIFY2(record.contains("\"account\":\"acct\"") && record.contains("\"obj\":[1]"), qPrintable(record));
    QVERIFY(net_->callsOf(kPhoneApp).isEmpty());
    settle();
    // on success the pending call goes with the voipAccount parameter, whatever number was given
    QVERIFY(!v->makeCallWhenConnected());
    QCOMPARE(net_->callsOf(kPhoneApp), QStringList{"makeCall(\"700123\", \"\", [])"});
    rtmp::ServerSession* phone = net_->clientOf(kPhoneApp);
    QCOMPARE(phone->playedStreams(), QStringList{"play"});
    QCOMPARE(phone->publishedStreams(), QStringList{"publish"});
    QCOMPARE(v->incomingNetStream()->bufferTime(), 0.0);
    QCOMPARE(v->incomingNetStream()->client(), v);
    QVERIFY(v->incomingNetStream()->isReceivingAudio());
    QCOMPARE(v->incomingNetStream()->sink(), static_cast<rtmp::MediaSink*>(v->player()));
    // captured while published: the capture starts when the server's Publish.Start arrives (the
    // file source may already have run to its end by now)
    QTRY_VERIFY_WITH_TIMEOUT(!micStates.isEmpty(), 5000);
    QCOMPARE(micStates.first().first().value<media::Microphone::State>(), media::Microphone::State::Starting);
    QCOMPARE(net_->connects, QStringList{kPhoneApp}); // one connection
}

void TestVoip::callOnConnectedConnectionGoesAtOnce() {
    VoipMananger* v = fresh();
    v->connect();
    settle();
    QVERIFY(v->isConnected());
    v->makeCall("42", "a", QVariantList());
    QVERIFY(!hasLine("This is not connected to a server"));
    settle();
    QCOMPARE(net_->callsOf(kPhoneApp), QStringList{"makeCall(\"42\", \"a\", [])"});
    v->makeCall("43", "a", QVariantList()); // the streams are there: not made again
    settle();
    QCOMPARE(net_->clientOf(kPhoneApp)->playedStreams(), QStringList{"play"});
    QCOMPARE(net_->callsOf(kPhoneApp).size(), 2);
}

void TestVoip::attachReleasesAndRestoresStreams() {
    VoipMananger* v = fresh();
    v->makeCall("1", "", QVariantList());
    settle();
    rtmp::ServerSession* phone = net_->clientOf(kPhoneApp);
    phone->call("onAttach", {rtmp::AmfValue(QStringLiteral("u1"))});
    settle();
    QCOMPARE(v->attachedUUID(), QString("u1"));
    QVERIFY(v->incomingNetStream() && v->outgoingNetStream());
    phone->call("onAttach", {rtmp::AmfValue(QStringLiteral(""))});
    settle();
    QCOMPARE(v->attachedUUID(), QString(""));
    QVERIFY(!v->incomingNetStream() && !v->outgoingNetStream());
    QVERIFY(phone->playedStreams().isEmpty() && phone->publishedStreams().isEmpty());
    QCOMPARE(v->mic()->state(), media::Microphone::State::Stopped);
    phone->call("onAttach", {rtmp::AmfValue(QStringLiteral("u2"))});
    settle();
    QCOMPARE(v->attachedUUID(), QString("u2"));
    QCOMPARE(phone->playedStreams(), QStringList{"play"});
    QCOMPARE(phone->publishedStreams(), QStringList{"publish"});
    QCOMPARE(microphonesMade_, 1); // the microphone stays with the manager
    // an attach without an argument counts as empty
    phone->call("onAttach");
    settle();
    QVERIFY(!v->incomingNetStream());
}

void TestVoip::muteRestoresGain() {
    VoipMananger* v = fresh();
    v->muteMicrophone(true);
    QCOMPARE(v->mic()->gain(), 0);
    v->mic()->setGain(90);
    v->muteMicrophone(false);
    QCOMPARE(v->mic()->gain(), 50);
    v->muteMicrophone(false);
    QCOMPARE(v->mic()->gain(), 50);
}

void TestVoip::hangupWithoutConnection() {
    VoipMananger* v = fresh();
    const int before = int(SimpleLogger::messages.size());
    v->hangup();
    const QStringList lines = SimpleLogger::messages.mid(before);
    QCOMPARE(lines.size(), 2);
    QVERIFY(lines.at(0).endsWith(": Hangup called. Trying to disconnect"));
    QVERIFY(lines.at(1).endsWith(": connection is null"));
    QCOMPARE(int(net_->attempts.size()), 0);
}

void TestVoip::hangupSendsAttachedId() {
    VoipMananger* v = fresh();
    v->makeCall("1", "", QVariantList());
    settle();
    net_->clientOf(kPhoneApp)->call("onAttach", {rtmp::AmfValue(QStringLiteral("u9"))});
    settle();
    v->hangup();
    QVERIFY(hasLine("connection is not null... disconnecting"));
    settle();
    QCOMPARE(net_->callsOf(kPhoneApp), (QStringList{"makeCall(\"\", \"\", [])", "hangup(\"u9\")"}));
    QVERIFY(!v->netConnection() && !v->incomingNetStream() && !v->outgoingNetStream());
    QVERIFY(net_->clientsOf(kPhoneApp).isEmpty());
    QCOMPARE(v->attachedUUID(), QString("u9")); // kept until the next attach
}

void TestVoip::touchTonesOnlyWhenConnected() {
    VoipMananger* v = fresh();
    v->countConferenceParticipants();
    QCOMPARE(int(net_->attempts.size()), 0);
    v->connect();
    settle();
    v->countConferenceParticipants();
    settle();
    QCOMPARE(net_->callsOf(kPhoneApp), QStringList{"sendDTMF(\"*8\", 1000.0)"});
}

void TestVoip::connectionEnds_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("rejected") << "rejected";
    QTest::newRow("failed") << "failed";
    QTest::newRow("closed") << "closed";
}

void TestVoip::connectionEnds() {
    QFETCH(QString, how);
    VoipMananger* v = fresh();
    if (how == "rejected") net_->rejectApp = kPhoneApp;
    if (how == "failed") net_->reachable = [](const rtmp::Endpoint&) { return false; };
    if (how == "closed") {
        v->connect();
        settle();
        v->makeCall("1", "", QVariantList());
        settle();
        QVERIFY(v->incomingNetStream());
        net_->clientOf(kPhoneApp)->disconnect("bye");
    } else {
        v->makeCall("1", "", QVariantList());
    }
    settle();
    // forgotten with its streams; nothing retried by itself
    QVERIFY(!v->netConnection());
    QVERIFY(!v->incomingNetStream() && !v->outgoingNetStream());
    const int attempts = int(net_->attempts.size());
    settle();
    QCOMPARE(int(net_->attempts.size()), attempts);
    // a pending call stays pending and goes with the next successful connection
    QCOMPARE(v->makeCallWhenConnected(), how != "closed");
    net_->rejectApp.clear();
    net_->reachable = [](const rtmp::Endpoint&) { return true; };
    net_->calls.clear();
    v->connect();
    settle();
    QCOMPARE(net_->callsOf(kPhoneApp),
             how != "closed" ? QStringList{"makeCall(\"\", \"\", [])"} : QStringList());
}

void TestVoip::incomingVolume() {
    VoipMananger* v = fresh();
    v->setIncomingVolume(0.5); // no play stream: nothing
    v->makeCall("1", "", QVariantList());
    settle();
    v->setIncomingVolume(0.3);
    QCOMPARE(v->incomingNetStream()->volume(), 0.3);
    QCOMPARE(v->player()->volume(), 0.3);
}

void TestVoip::serverCallsAccepted() {
    VoipMananger* v = fresh();
    v->connect();
    settle();
    rtmp::ServerSession* phone = net_->clientOf(kPhoneApp);
    QStringList answers;
    auto answer = [&answers](const char* name) {
        return [&answers, name](bool ok, const QList<rtmp::AmfValue>&) {
            answers << QString(name) + (ok ? " ok" : " error");
        };
    };
    phone->call("connected", {rtmp::AmfValue(QStringLiteral("x"))}, answer("connected"));
    phone->call("onMakeCall", {rtmp::AmfValue(1.0)}, answer("onMakeCall"));
    phone->call("onHangup", {rtmp::AmfValue(QStringLiteral("a")), rtmp::AmfValue(QStringLiteral("b"))},
                answer("onHangup"));
    phone->call("callState", {}, answer("callState"));
    phone->call("close", {}, answer("close")); // taken by the manager: the connection stays
    settle();
    QCOMPARE(answers,
             (QStringList{"connected ok", "onMakeCall ok", "onHangup ok", "callState ok", "close ok"}));
    QVERIFY(v->isConnected());
    v->onStatus({QStringLiteral("ringing"), 2, true});
    QVERIFY(hasLine("onStatus = ringing,2,true"));
}

void TestVoip::stubModeDoesNothing() {
    VoipMananger::setStubMode(true);
    IVoipManager* stub = VoipMananger::getInstance();
    QVERIFY(dynamic_cast<StubIVoipManager*>(stub));
    QCOMPARE(rtmp::MediaConnection::defaultObjectEncoding(), rtmp::MediaConnection::Encoding::Amf3);
    const int before = int(SimpleLogger::messages.size());
    stub->makeCall("1", "2", QVariantList());
    stub->connect();
    stub->countConferenceParticipants();
    stub->muteMicrophone(true);
    stub->setIncomingVolume(1);
    stub->onAttach("u");
    stub->onStatus({1});
    stub->hangup();
    settle();
    QCOMPARE(microphonesMade_, 0);
    QCOMPARE(int(net_->attempts.size()), 0);
    QCOMPARE(int(SimpleLogger::messages.size()), before);
}

QTEST_GUILESS_MAIN(TestVoip)
#include "tst_voip.moc"
