// Handshake state machines: digest positions and values against vectors computed by hand from the
// format (HMAC-SHA256 from an independent implementation), simple and digest peers both ways, broken
// replies, and every way of splitting the bytes.

#include "rtmp/wire/Handshake.h"

#include <QMessageAuthenticationCode>
#include <QTest>

using namespace rtmp;
using namespace rtmp::handshake;

namespace {

QByteArray hmac(const QByteArray& key, const QByteArray& data) {
    return QMessageAuthenticationCode::hash(data, key, QCryptographicHash::Sha256);
}

QByteArray keyTail() {
    return QByteArray::fromHex("F0EEC24A8068BEE82E00D0D1029E7E576EEC5D2D29806FAB93B8E636CFEB31AE");
}
const QByteArray kPlayer = "Genuine Adobe Flash Player 001";
const QByteArray kServer = "Genuine Adobe Flash Media Server 001";

QByteArray pattern(int n, int mul, int add) {
    QByteArray b(n, Qt::Uninitialized);
    for (int i = 0; i < n; ++i)
        b[i] = char((i * mul + add) & 0xFF);
    return b;
}

// The fixed C1 of the vectors: offset bytes 10 20 30 40 (sum 160) and FF FF FF FF (sum 1020).
QByteArray vectorC1() {
    QByteArray c1 = pattern(1536, 31, 7);
    c1.replace(4, 4, QByteArray::fromHex("09007C02"));
    c1.replace(8, 4, QByteArray::fromHex("10203040"));
    c1.replace(772, 4, QByteArray::fromHex("FFFFFFFF"));
    return c1;
}

// Digest over the packet without its 32 bytes at `offset`.
QByteArray digestAt(const QByteArray& p, int offset, const QByteArray& key) {
    return hmac(key, p.left(offset) + p.mid(offset + 32));
}

// Offsets by the rule: scheme A sums bytes 8..11, scheme B bytes 772..775.
int offsetA(const QByteArray& p) {
    return (uchar(p[8]) + uchar(p[9]) + uchar(p[10]) + uchar(p[11])) % 728 + 12;
}
int offsetB(const QByteArray& p) {
    return (uchar(p[772]) + uchar(p[773]) + uchar(p[774]) + uchar(p[775])) % 728 + 776;
}

QByteArray withDigest(QByteArray p, Scheme s, const QByteArray& key) {
    const int off = s == Scheme::A ? offsetA(p) : offsetB(p);
    p.replace(off, 32, digestAt(p, off, key));
    return p;
}

QByteArray digestOf(const QByteArray& p, Scheme s) {
    return p.mid(s == Scheme::A ? offsetA(p) : offsetB(p), 32);
}

// The answer packet to a peer digest: 1504 bytes, then HMAC(HMAC(fullKey, peerDigest), those bytes).
bool answers(const QByteArray& packet, const QByteArray& fullKey, const QByteArray& peerDigest) {
    return hmac(hmac(fullKey, peerDigest), packet.left(1504)) == packet.mid(1504);
}
QByteArray answerTo(const QByteArray& fullKey, const QByteArray& peerDigest) {
    QByteArray p = pattern(1504, 13, 5);
    return p + hmac(hmac(fullKey, peerDigest), p);
}

HandshakeOptions fixedOptions(int seed) {
    HandshakeOptions o;
    o.epoch = 0x01020304;
    o.randomBytes = [seed](int n) { return pattern(n, 17, seed); };
    return o;
}

QByteArray simpleS1() {
    QByteArray s1 = QByteArray::fromHex("0000abcd00000000") + pattern(1528, 5, 1);
    return s1;
}

QByteArray digestS1(Scheme s) {
    QByteArray s1 = QByteArray::fromHex("000000010D0E0A0D") + pattern(1528, 11, 99);
    return withDigest(s1, s, kServer);
}

} // namespace

Q_DECLARE_METATYPE(rtmp::handshake::Scheme)

class TestHandshake : public QObject {
    Q_OBJECT
private slots:
    void digestVectors_data();
    void digestVectors();
    void clientC1CarriesDigest();
    void clientWithSimpleServer();
    void clientWithDigestServer_data();
    void clientWithDigestServer();
    void clientRejects_data();
    void clientRejects();
    void clientShortReplyWaits();
    void serverWithSimpleClient();
    void serverWithDigestClient_data();
    void serverWithDigestClient();
    void serverRejects_data();
    void serverRejects();
    void clientAndServerAtEverySplit_data();
    void clientAndServerAtEverySplit();
};

void TestHandshake::digestVectors_data() {
    QTest::addColumn<Scheme>("scheme");
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<int>("offset");
    QTest::addColumn<QByteArray>("digest");

    // 160 % 728 + 12 = 172; 1020 % 728 + 776 = 1068.
    QTest::newRow("A, player key") << Scheme::A << kPlayer << 172
                                   << QByteArray(
                                          "f5cac208602d301233b5fdf99db09d8c9095a224ac50cdce62a1ac601778dd15");
    QTest::newRow("B, player key") << Scheme::B << kPlayer << 1068
                                   << QByteArray(
                                          "cc34e76409efa160ddd6f6d76cfdfc31957bad0c27007549dcf4e47689910b26");
    QTest::newRow("A, server key") << Scheme::A << kServer << 172
                                   << QByteArray(
                                          "3932dd689f8b76c3ca266cd1540282eeb19328420d820d73088366ab25f17614");
}

void TestHandshake::digestVectors() {
    QFETCH(Scheme, scheme);
    QFETCH(QByteArray, key);
    QFETCH(int, offset);
    QFETCH(QByteArray, digest);

    QCOMPARE(playerKey(false), kPlayer);
    QCOMPARE(serverKey(false), kServer);
    QCOMPARE(playerKey(true), kPlayer + keyTail());
    QCOMPARE(serverKey(true), kServer + keyTail());

    QByteArray c1 = vectorC1();
    QCOMPARE(digestOffset(c1, scheme), offset);
    QCOMPARE(packetDigest(c1, offset, key).toHex(), digest);
    QCOMPARE(findDigest(c1, key), Scheme::None);
    QCOMPARE(imprintDigest(c1, scheme, key), offset);
    QCOMPARE(c1.mid(offset, 32).toHex(), digest);
    QCOMPARE(findDigest(c1, key), scheme);
    QCOMPARE(findDigest(c1, key == kPlayer ? kServer : kPlayer), Scheme::None);

    // Known answer to the scheme A player digest, keyed with the full server key.
    if (scheme == Scheme::A && key == kPlayer) {
        QCOMPARE(answerTo(kServer + keyTail(), c1.mid(offset, 32)).mid(1504).toHex(),
                 QByteArray("9bfce3047f5ceaa588dfa2c23320e42ec528e6f64b7e52e21a041a99fa27c9a9"));
    }
}

void TestHandshake::clientC1CarriesDigest() {
    ClientHandshake c(fixedOptions(3));
    const QByteArray c01 = c.start();
    QCOMPARE(c01.size(), 1537);
    QCOMPARE(c01[0], '\x03');
    const QByteArray c1 = c01.mid(1);
    QCOMPARE(c1.left(8).toHex(), QByteArray("0102030409007c02"));
    // Random bytes start at 8: 3, 20, 37, 54 -> 114 % 728 + 12 = 126.
    QCOMPARE(offsetA(c1), 126);
    QCOMPARE(c1.mid(126, 32), digestAt(c1, 126, kPlayer));
    QCOMPARE(c.start(), QByteArray()); // only once

    HandshakeOptions simple = fixedOptions(3);
    simple.digest = false;
    ClientHandshake s(simple);
    QCOMPARE(s.start().mid(5, 4), QByteArray(4, '\0'));
}

void TestHandshake::clientWithSimpleServer() {
    ClientHandshake c(fixedOptions(3));
    const QByteArray c1 = c.start().mid(1);
    const QByteArray s1 = simpleS1();
    HandshakeStep st = c.feed(QByteArray(1, '\x03') + s1);
    QCOMPARE(st.status, HandshakeStep::Status::NeedMore);
    QCOMPARE(st.toSend.size(), 1536);
    QCOMPARE(st.toSend.left(4), s1.left(4)); // server's time
    QCOMPARE(st.toSend.mid(8), s1.mid(8));   // its random bytes echoed
    QCOMPARE(c.serverScheme(), Scheme::None);

    QByteArray s2 = s1.left(4) + QByteArray(4, '\0') + c1.mid(8);
    st = c.feed(s2 + "after");
    QVERIFY(st.done());
    QVERIFY(st.toSend.isEmpty());
    QCOMPARE(st.leftover, QByteArray("after"));
    QVERIFY(c.isDone());
    // Later bytes pass straight through.
    QCOMPARE(c.feed("more").leftover, QByteArray("more"));
}

void TestHandshake::clientWithDigestServer_data() {
    QTest::addColumn<Scheme>("scheme");
    QTest::addColumn<bool>("s2IsEcho");
    QTest::newRow("scheme A, digest S2") << Scheme::A << false;
    QTest::newRow("scheme B, digest S2") << Scheme::B << false;
    QTest::newRow("scheme A, S2 echoes C1") << Scheme::A << true;
}

void TestHandshake::clientWithDigestServer() {
    QFETCH(Scheme, scheme);
    QFETCH(bool, s2IsEcho);

    ClientHandshake c(fixedOptions(9));
    const QByteArray c1 = c.start().mid(1);
    const QByteArray s1 = digestS1(scheme);
    HandshakeStep st = c.feed(QByteArray(1, '\x03') + s1);
    QVERIFY2(!st.failed(), qPrintable(st.error));
    QCOMPARE(c.serverScheme(), scheme);
    QCOMPARE(st.toSend.size(), 1536);
    QVERIFY(answers(st.toSend, kPlayer + keyTail(), digestOf(s1, scheme)));

    const QByteArray s2 = s2IsEcho ? c1 : answerTo(kServer + keyTail(), digestOf(c1, Scheme::A));
    st = c.feed(s2);
    QVERIFY2(st.done(), qPrintable(st.error));
    QVERIFY(st.leftover.isEmpty());
}

void TestHandshake::clientRejects_data() {
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QString>("reason");

    QTest::newRow("version byte 6") << QByteArray("\x06") << "version 6";
    QTest::newRow("HTTP instead of RTMP") << QByteArray("HTTP/1.1 400 Bad Request\r\n") << "version 72";
    QByteArray badDigest = digestS1(Scheme::A);
    badDigest[offsetA(badDigest)] = char(badDigest[offsetA(badDigest)] ^ 1);
    QTest::newRow("S1 version without a valid digest")
        << QByteArray(1, '\x03') + badDigest << "no valid digest";
    QTest::newRow("S1 digest made with the player key")
        << QByteArray(1, '\x03') + withDigest(digestS1(Scheme::A), Scheme::B, kPlayer) << "no valid digest";
    QTest::newRow("garbage S2") << QByteArray(1, '\x03') + simpleS1() + pattern(1536, 3, 3) << "S2";
    QTest::newRow("S2 answers another digest")
        << QByteArray(1, '\x03') + digestS1(Scheme::A) + answerTo(kServer + keyTail(), QByteArray(32, 'x'))
        << "S2";
}

void TestHandshake::clientRejects() {
    QFETCH(QByteArray, reply);
    QFETCH(QString, reason);
    ClientHandshake c(fixedOptions(1));
    c.start();
    HandshakeStep st = c.feed(reply);
    QVERIFY(st.failed());
    QVERIFY2(st.error.contains(reason), qPrintable(st.error));
    QVERIFY(c.isFailed());
    QVERIFY(c.feed(QByteArray(1536, 'x')).failed()); // stays failed
}

void TestHandshake::clientShortReplyWaits() {
    ClientHandshake c(fixedOptions(1));
    c.start();
    HandshakeStep st = c.feed(QByteArray(1, '\x03') + simpleS1().left(1000));
    QCOMPARE(st.status, HandshakeStep::Status::NeedMore);
    QVERIFY(st.toSend.isEmpty());
    // Feeding before start() is a caller error, reported as a failure.
    ClientHandshake early(fixedOptions(1));
    QVERIFY(early.feed("\x03").failed());
}

void TestHandshake::serverWithSimpleClient() {
    ServerHandshake s(fixedOptions(5));
    const QByteArray c1 = QByteArray::fromHex("0000000700000000") + pattern(1528, 3, 8);
    HandshakeStep st = s.feed(QByteArray(1, '\x03') + c1);
    QCOMPARE(st.status, HandshakeStep::Status::NeedMore);
    QCOMPARE(st.toSend.size(), 1 + 1536 * 2);
    QCOMPARE(st.toSend[0], '\x03');
    const QByteArray s1 = st.toSend.mid(1, 1536), s2 = st.toSend.mid(1537);
    QCOMPARE(s1.mid(4, 4), QByteArray(4, '\0'));
    QCOMPARE(s2.left(4), c1.left(4));
    QCOMPARE(s2.mid(8), c1.mid(8));
    QCOMPARE(s.clientScheme(), Scheme::None);

    const QByteArray c2 = s1.left(4) + QByteArray(4, '\0') + s1.mid(8);
    st = s.feed(c2 + QByteArray("\x02\x00", 2));
    QVERIFY2(st.done(), qPrintable(st.error));
    QCOMPARE(st.leftover, QByteArray("\x02\x00", 2));
}

void TestHandshake::serverWithDigestClient_data() {
    QTest::addColumn<Scheme>("scheme");
    QTest::addColumn<bool>("c2IsEcho");
    QTest::newRow("scheme A") << Scheme::A << false;
    QTest::newRow("scheme B") << Scheme::B << false;
    QTest::newRow("scheme B, C2 echoes S1") << Scheme::B << true;
}

void TestHandshake::serverWithDigestClient() {
    QFETCH(Scheme, scheme);
    QFETCH(bool, c2IsEcho);
    ServerHandshake s(fixedOptions(5));
    const QByteArray c1 =
        withDigest(QByteArray::fromHex("0000000080000702") + pattern(1528, 7, 2), scheme, kPlayer);
    HandshakeStep st = s.feed(QByteArray(1, '\x03') + c1);
    QVERIFY2(!st.failed(), qPrintable(st.error));
    QCOMPARE(s.clientScheme(), scheme);
    const QByteArray s1 = st.toSend.mid(1, 1536), s2 = st.toSend.mid(1537);
    QCOMPARE(s1.mid(4, 4).toHex(), QByteArray("0d0e0a0d"));
    // S1 digest in the client's scheme with the server key; S2 answers the client's digest.
    const int off = scheme == Scheme::A ? offsetA(s1) : offsetB(s1);
    QCOMPARE(s1.mid(off, 32), digestAt(s1, off, kServer));
    QVERIFY(answers(s2, kServer + keyTail(), digestOf(c1, scheme)));

    const QByteArray c2 = c2IsEcho ? s1 : answerTo(kPlayer + keyTail(), digestOf(s1, scheme));
    st = s.feed(c2);
    QVERIFY2(st.done(), qPrintable(st.error));
}

void TestHandshake::serverRejects_data() {
    QTest::addColumn<QByteArray>("c1");
    QTest::addColumn<bool>("digestClient");
    QTest::addColumn<QByteArray>("c2");
    QTest::addColumn<QString>("reason");

    const QByteArray simpleC1 = QByteArray::fromHex("0000000000000000") + pattern(1528, 3, 8);
    const QByteArray dC1 =
        withDigest(QByteArray::fromHex("0000000080000702") + pattern(1528, 7, 2), Scheme::A, kPlayer);
    QTest::newRow("C0 is not 3") << QByteArray() << false << QByteArray() << "version 6";
    QTest::newRow("garbage C2 from a simple client") << simpleC1 << false << pattern(1536, 1, 1) << "C2";
    QTest::newRow("garbage C2 from a digest client") << dC1 << true << pattern(1536, 1, 1) << "C2";
    QTest::newRow("C2 keyed with the wrong digest")
        << dC1 << true << answerTo(kPlayer + keyTail(), QByteArray(32, 'z')) << "C2";
}

void TestHandshake::serverRejects() {
    QFETCH(QByteArray, c1);
    QFETCH(bool, digestClient);
    QFETCH(QByteArray, c2);
    QFETCH(QString, reason);
    ServerHandshake s(fixedOptions(5));
    if (c1.isEmpty()) {
        HandshakeStep st = s.feed("\x06");
        QVERIFY(st.failed());
        QVERIFY2(st.error.contains(reason), qPrintable(st.error));
        return;
    }
    HandshakeStep st = s.feed(QByteArray(1, '\x03') + c1);
    QVERIFY(!st.failed());
    QCOMPARE(s.clientScheme() != Scheme::None, digestClient);
    st = s.feed(c2);
    QVERIFY(st.failed());
    QVERIFY2(st.error.contains(reason), qPrintable(st.error));
    QVERIFY(s.isFailed());
}

void TestHandshake::clientAndServerAtEverySplit_data() {
    QTest::addColumn<bool>("digest");
    QTest::newRow("digest client") << true;
    QTest::newRow("simple client") << false;
}

void TestHandshake::clientAndServerAtEverySplit() {
    QFETCH(bool, digest);
    // Cut each flight at every point (C0+C1, S0+S1+S2, C2 with a trailing chunk byte).
    for (int cut = 0; cut <= 3073; cut += (cut < 40 || (cut > 1500 && cut < 1580) || cut > 3040) ? 1 : 97) {
        HandshakeOptions co = fixedOptions(1);
        co.digest = digest;
        ClientHandshake c(co);
        ServerHandshake s(fixedOptions(2));
        const QByteArray c01 = c.start();
        const int c1cut = std::min<int>(cut, int(c01.size()));
        HandshakeStep ss = s.feed(QByteArrayView(c01).first(c1cut));
        QVERIFY(!ss.failed());
        if (ss.toSend.isEmpty()) ss = s.feed(QByteArrayView(c01).sliced(c1cut));
        QCOMPARE(ss.toSend.size(), 3073);
        QCOMPARE(s.clientScheme() != Scheme::None, digest);

        const QByteArray reply = ss.toSend;
        HandshakeStep cs = c.feed(QByteArrayView(reply).first(cut));
        QByteArray c2 = cs.toSend;
        QVERIFY2(!cs.failed(), qPrintable(cs.error));
        cs = c.feed(QByteArrayView(reply).sliced(cut));
        c2 += cs.toSend;
        QVERIFY2(cs.done(), qPrintable(cs.error));
        QCOMPARE(c2.size(), 1536);

        const QByteArray flight = c2 + "\x03";
        const int c2cut = std::min<int>(cut, int(flight.size()));
        ss = s.feed(QByteArrayView(flight).first(c2cut));
        QByteArray left = ss.leftover;
        if (!ss.done())
            ss = s.feed(QByteArrayView(flight).sliced(c2cut)), left = ss.leftover;
        else
            left += QByteArrayView(flight).sliced(c2cut).toByteArray();
        QVERIFY2(ss.done(), qPrintable(ss.error));
        QCOMPARE(left, QByteArray("\x03"));
    }
}

QTEST_GUILESS_MAIN(TestHandshake)
#include "tst_handshake.moc"
