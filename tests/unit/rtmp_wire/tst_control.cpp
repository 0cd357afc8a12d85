// Protocol control: user control events on the wire, acknowledgement window, peer bandwidth, pings.

#include "rtmp/wire/ControlProtocol.h"

#include <QTest>

using namespace rtmp;

Q_DECLARE_METATYPE(rtmp::UserControl)

class TestControl : public QObject {
    Q_OBJECT
private slots:
    void userControlBytes_data();
    void userControlBytes();
    void userControlMalformed_data();
    void userControlMalformed();
    void acknowledgesAtHalfTheWindow();
    void noWindowNoAcknowledgements();
    void peerBandwidth_data();
    void peerBandwidth();
    void answersPings();
    void controlMessageBodies();
    void malformedControlIsDropped();

private:
    std::vector<RtmpMessage> sent_;
    ControlProtocol make() {
        sent_.clear();
        return ControlProtocol([this](const RtmpMessage& m) { sent_.push_back(m); });
    }
};

void TestControl::userControlBytes_data() {
    QTest::addColumn<UserControl>("event");
    QTest::addColumn<QByteArray>("hex");
    QTest::newRow("StreamBegin 1") << UserControl::streamBegin(1) << QByteArray("000000000001");
    QTest::newRow("StreamEOF 2") << UserControl::streamEof(2) << QByteArray("000100000002");
    QTest::newRow("StreamDry 3") << UserControl::streamDry(3) << QByteArray("000200000003");
    QTest::newRow("SetBufferLength 1, 3000 ms")
        << UserControl::setBufferLength(1, 3000) << QByteArray("00030000000100000bb8");
    QTest::newRow("StreamIsRecorded 1") << UserControl::streamIsRecorded(1) << QByteArray("000400000001");
    QTest::newRow("PingRequest") << UserControl::pingRequest(0x12345678) << QByteArray("000612345678");
    QTest::newRow("PingResponse") << UserControl::pingResponse(0xCAFEBABE) << QByteArray("0007cafebabe");
    QTest::newRow("BufferEmpty 1") << UserControl::bufferEmpty(1) << QByteArray("001f00000001");
    QTest::newRow("BufferReady 1") << UserControl::bufferReady(1) << QByteArray("002000000001");
    UserControl unknown;
    unknown.event = 0x1A;
    unknown.extra = QByteArray::fromHex("0102");
    QTest::newRow("unknown event keeps its data") << unknown << QByteArray("001a0102");
}

void TestControl::userControlBytes() {
    QFETCH(UserControl, event);
    QFETCH(QByteArray, hex);
    QCOMPARE(event.encode().toHex(), hex);
    const RtmpMessage m = event.toMessage(77);
    QCOMPARE(m.type, MsgType::UserControl);
    QCOMPARE(m.streamId, 0u);
    QCOMPARE(m.timestamp, 77u);
    QString why;
    const auto back = UserControl::decode(QByteArray::fromHex(hex), &why);
    QVERIFY2(back.has_value(), qPrintable(why));
    QCOMPARE(*back, event);
}

void TestControl::userControlMalformed_data() {
    QTest::addColumn<QByteArray>("hex");
    QTest::newRow("empty") << QByteArray("");
    QTest::newRow("one byte") << QByteArray("00");
    QTest::newRow("StreamBegin without its id") << QByteArray("00000000");
    QTest::newRow("SetBufferLength without the length") << QByteArray("0003000000010000");
    QTest::newRow("PingRequest cut") << QByteArray("0006123456");
}

void TestControl::userControlMalformed() {
    QFETCH(QByteArray, hex);
    QString why;
    QVERIFY(!UserControl::decode(QByteArray::fromHex(hex), &why).has_value());
    QVERIFY(!why.isEmpty());
}

void TestControl::acknowledgesAtHalfTheWindow() {
    ControlProtocol cp = make();
    QVERIFY(cp.handle(control::windowAckSize(1000)));
    QCOMPARE(cp.ackWindow(), 1000u);
    cp.bytesReceived(499);
    QVERIFY(sent_.empty());
    cp.bytesReceived(1);
    QCOMPARE(sent_.size(), size_t(1));
    QCOMPARE(sent_[0].type, MsgType::Acknowledgement);
    QCOMPARE(sent_[0].payload.toHex(), QByteArray("000001f4")); // 500 bytes so far
    cp.bytesReceived(499);
    QCOMPARE(sent_.size(), size_t(1));
    cp.bytesReceived(2000); // one acknowledgement, whatever the jump
    QCOMPARE(sent_.size(), size_t(2));
    QCOMPARE(sent_[1].payload.toHex(), QByteArray("00000bb7")); // 2999
    QCOMPARE(cp.lastAckSent(), 2999u);

    // The sequence number wraps at 2^32.
    ControlProtocol big = make();
    big.handle(control::windowAckSize(0x10000000));
    big.bytesReceived(0xFFFFFFF0ull);
    QCOMPARE(sent_.back().payload.toHex(), QByteArray("fffffff0"));
    big.bytesReceived(0x08000020);
    QCOMPARE(sent_.back().payload.toHex(), QByteArray("08000010"));
}

void TestControl::noWindowNoAcknowledgements() {
    ControlProtocol cp = make();
    cp.bytesReceived(10'000'000);
    QVERIFY(sent_.empty());
    cp.handle(control::windowAckSize(0));
    cp.bytesReceived(10'000'000);
    QVERIFY(sent_.empty());
    QCOMPARE(cp.totalBytesReceived(), 20'000'000ull);
}

void TestControl::peerBandwidth_data() {
    // Each row: a sequence of (window, limit) messages, then the expected limit and the Window Ack
    // Size answers sent along the way.
    QTest::addColumn<QList<quint32>>("windows");
    QTest::addColumn<QList<int>>("limits");
    QTest::addColumn<quint32>("bandwidth");
    QTest::addColumn<QList<quint32>>("answers");

    QTest::newRow("hard") << QList<quint32>{2500000} << QList<int>{0} << 2500000u << QList<quint32>{2500000};
    QTest::newRow("same hard twice answers once")
        << QList<quint32>{2500000, 2500000} << QList<int>{0, 0} << 2500000u << QList<quint32>{2500000};
    QTest::newRow("soft only lowers")
        << QList<quint32>{1000, 5000, 500} << QList<int>{0, 1, 1} << 500u << QList<quint32>{1000, 500};
    QTest::newRow("dynamic after hard acts as hard")
        << QList<quint32>{1000, 5000} << QList<int>{0, 2} << 5000u << QList<quint32>{1000, 5000};
    QTest::newRow("dynamic after soft is ignored")
        << QList<quint32>{1000, 800, 5000} << QList<int>{0, 1, 2} << 800u << QList<quint32>{1000, 800};
    QTest::newRow("dynamic first acts as hard")
        << QList<quint32>{3000} << QList<int>{2} << 3000u << QList<quint32>{3000};
    QTest::newRow("soft first sets it")
        << QList<quint32>{3000} << QList<int>{1} << 3000u << QList<quint32>{3000};
}

void TestControl::peerBandwidth() {
    QFETCH(QList<quint32>, windows);
    QFETCH(QList<int>, limits);
    QFETCH(quint32, bandwidth);
    QFETCH(QList<quint32>, answers);

    ControlProtocol cp = make();
    for (int i = 0; i < windows.size(); ++i)
        QVERIFY(cp.handle(control::setPeerBandwidth(windows[i], control::LimitType(limits[i]))));
    QCOMPARE(cp.peerBandwidth(), bandwidth);
    QList<quint32> got;
    for (const auto& m : sent_) {
        QCOMPARE(m.type, MsgType::WindowAckSize);
        quint32 v = 0;
        QVERIFY(control::readU32(m.payload, &v));
        got << v;
    }
    QCOMPARE(got, answers);
    QCOMPARE(cp.windowSentToPeer(), answers.last());
}

void TestControl::answersPings() {
    ControlProtocol cp = make();
    QList<UserControl> seen;
    cp.setUserControlHandler([&](const UserControl& uc) { seen << uc; });
    QVERIFY(cp.handle(UserControl::pingRequest(4242).toMessage()));
    QCOMPARE(sent_.size(), size_t(1));
    QCOMPARE(sent_[0].payload.toHex(), QByteArray("000700001092"));
    QVERIFY(cp.handle(UserControl::streamBegin(1).toMessage()));
    QCOMPARE(sent_.size(), size_t(1)); // nothing to answer
    QCOMPARE(seen, (QList<UserControl>{UserControl::pingRequest(4242), UserControl::streamBegin(1)}));
}

void TestControl::controlMessageBodies() {
    QCOMPARE(control::setChunkSize(4096).payload.toHex(), QByteArray("00001000"));
    QCOMPARE(control::abort(7).payload.toHex(), QByteArray("00000007"));
    QCOMPARE(control::acknowledgement(0x01020304).payload.toHex(), QByteArray("01020304"));
    QCOMPARE(control::windowAckSize(2500000).payload.toHex(), QByteArray("002625a0"));
    const RtmpMessage spb = control::setPeerBandwidth(2500000, control::LimitType::Dynamic);
    QCOMPARE(spb.type, MsgType::SetPeerBandwidth);
    QCOMPARE(spb.payload.toHex(), QByteArray("002625a002"));
    QCOMPARE(defaultChunkStreamId(spb), ChunkStream::Control);

    ControlProtocol cp = make();
    QVERIFY(cp.handle(control::acknowledgement(12345)));
    QCOMPARE(cp.lastAckFromPeer(), 12345u);
    QVERIFY(sent_.empty());
    RtmpMessage video;
    video.type = MsgType::Video;
    QVERIFY(!cp.handle(video));
}

void TestControl::malformedControlIsDropped() {
    ControlProtocol cp = make();
    RtmpMessage m;
    m.type = MsgType::WindowAckSize;
    m.payload = "\x01";
    QVERIFY(cp.handle(m));
    QVERIFY(!cp.lastError().isEmpty());
    QCOMPARE(cp.ackWindow(), 0u);
    m.type = MsgType::SetPeerBandwidth;
    m.payload = QByteArray::fromHex("0000100007");
    QVERIFY(cp.handle(m));
    QVERIFY(cp.lastError().contains("limit type 7"));
    QVERIFY(sent_.empty());
    m.type = MsgType::UserControl;
    m.payload = QByteArray::fromHex("0006");
    QVERIFY(cp.handle(m));
    QVERIFY(sent_.empty()); // a ping without its timestamp gets no answer
}

QTEST_GUILESS_MAIN(TestControl)
#include "tst_control.moc"
