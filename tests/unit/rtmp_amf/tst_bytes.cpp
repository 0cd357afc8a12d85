#include "rtmp/amf/ByteReader.h"
#include "rtmp/amf/ByteWriter.h"

#include <QtTest>
#include <cmath>
#include <limits>

using namespace rtmp;

class TestBytes : public QObject {
    Q_OBJECT
private slots:
    void readsBigAndLittleEndian();
    void shortReadFailsWithoutMoving_data();
    void shortReadFailsWithoutMoving();
    void failureIsSticky();
    void bytesIsAViewAndChecksFirst();
    void writerMatchesReader();
    void writerPatches();
};

void TestBytes::readsBigAndLittleEndian() {
    const QByteArray data = QByteArray::fromHex("01"
                                                "0203"
                                                "040506"
                                                "0708090a"
                                                "0b0c0d0e"
                                                "fffe"
                                                "3ff8000000000000");
    ByteReader r(data);
    QCOMPARE(r.u8(), quint8(0x01));
    QCOMPARE(r.u16(), quint16(0x0203));
    QCOMPARE(r.u24(), quint32(0x040506));
    QCOMPARE(r.u32(), quint32(0x0708090a));
    QCOMPARE(r.u32le(), quint32(0x0e0d0c0b));
    QCOMPARE(r.s16(), qint16(-2));
    QCOMPARE(r.f64(), 1.5);
    QVERIFY(r.atEnd());
    QVERIFY(!r.failed());
    QCOMPARE(r.position(), data.size());
}

void TestBytes::shortReadFailsWithoutMoving_data() {
    QTest::addColumn<int>("available");
    QTest::addColumn<int>("kind"); // 0 u8, 1 u16, 2 u24, 3 u32, 4 u32le, 5 f64, 6 bytes(5), 7 skip(5)
    QTest::newRow("u8 of 0") << 0 << 0;
    QTest::newRow("u16 of 1") << 1 << 1;
    QTest::newRow("u24 of 2") << 2 << 2;
    QTest::newRow("u32 of 3") << 3 << 3;
    QTest::newRow("u32le of 3") << 3 << 4;
    QTest::newRow("f64 of 7") << 7 << 5;
    QTest::newRow("bytes(5) of 4") << 4 << 6;
    QTest::newRow("skip(5) of 4") << 4 << 7;
}

void TestBytes::shortReadFailsWithoutMoving() {
    QFETCH(int, available);
    QFETCH(int, kind);
    const QByteArray data(available + 1, '\x7f');
    ByteReader r(data);
    r.u8(); // position 1, `available` bytes left
    quint64 got = 1;
    switch (kind) {
    case 0:
        got = r.u8();
        break;
    case 1:
        got = r.u16();
        break;
    case 2:
        got = r.u24();
        break;
    case 3:
        got = r.u32();
        break;
    case 4:
        got = r.u32le();
        break;
    case 5:
        got = quint64(r.f64());
        break;
    case 6:
        got = quint64(r.bytes(5).size());
        break;
    case 7:
        got = r.skip(5) ? 1 : 0;
        break;
    }
    QCOMPARE(got, quint64(0));
    QVERIFY(r.failed());
    QCOMPARE(r.failPosition(), qsizetype(1));
    QCOMPARE(r.position(), qsizetype(1));
    QCOMPARE(r.remaining(), qsizetype(available));
}

void TestBytes::failureIsSticky() {
    const QByteArray data = QByteArray::fromHex("0102");
    ByteReader r(data);
    QCOMPARE(r.u32(), quint32(0));
    QVERIFY(r.failed());
    // Bytes are there, but a parser that already failed must not go on reading as if fine.
    QCOMPARE(r.u8(), quint8(0));
    QCOMPARE(r.position(), qsizetype(0));
    quint8 peeked = 9;
    QVERIFY(!r.peekU8(peeked));
    QCOMPARE(peeked, quint8(0));
    QVERIFY(!r.skip(-1));
}

void TestBytes::bytesIsAViewAndChecksFirst() {
    const QByteArray data = QByteArray::fromHex("aabbccdd");
    ByteReader r(data);
    const QByteArrayView v = r.bytes(2);
    QCOMPARE(v.size(), qsizetype(2));
    QCOMPARE(v.data(), data.constData());
    QCOMPARE(r.rest(), QByteArrayView(data).sliced(2));
    QVERIFY(!r.canRead(3));
    QVERIFY(!r.canRead(-1));
    QVERIFY(r.bytes(0).isEmpty());
    QVERIFY(!r.failed());
    // A length straight from the wire, far larger than the input.
    QVERIFY(r.bytes(qsizetype(0x7fffffff)).isEmpty());
    QVERIFY(r.failed());
    QCOMPARE(r.position(), qsizetype(2));
}

void TestBytes::writerMatchesReader() {
    ByteWriter w;
    w.u8(0x01);
    w.u16(0x0203);
    w.u24(0x040506);
    w.u32(0x0708090a);
    w.u32le(0x0e0d0c0b);
    w.s16(-2);
    w.f64(1.5);
    w.bytes("xy");
    QCOMPARE(w.data().toHex(), QByteArray("01"
                                          "0203"
                                          "040506"
                                          "0708090a"
                                          "0b0c0d0e"
                                          "fffe"
                                          "3ff8000000000000"
                                          "7879"));

    ByteWriter nan;
    nan.f64(std::numeric_limits<double>::quiet_NaN());
    ByteReader r(nan.data());
    QVERIFY(std::isnan(r.f64()));
}

void TestBytes::writerPatches() {
    ByteWriter w;
    w.u8(0xff);
    w.u32(0);
    w.u24(0);
    w.patchU32(1, 0x11223344);
    w.patchU24(5, 0x556677);
    QCOMPARE(w.data().toHex(), QByteArray("ff11223344556677"));
    w.truncate(1);
    QCOMPARE(w.take().toHex(), QByteArray("ff"));
    QCOMPARE(w.size(), qsizetype(0));
}

QTEST_GUILESS_MAIN(TestBytes)
#include "tst_bytes.moc"
