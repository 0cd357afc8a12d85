// Hostile input: every malformed body must fail with an error that says where and what, without
// crashing, reading past the end or allocating what the wire claims.

#include "AmfTestUtil.h"

#include "rtmp/amf/Amf0.h"
#include "rtmp/amf/Amf3.h"
#include "rtmp/amf/AmfCommand.h"

#include <QRandomGenerator>
#include <QtTest>

using namespace rtmp;

namespace {

// A message using most kinds and the reference tables.
AmfValue richValue() {
    const AmfValue shared =
        AmfValue::object(AmfTraits{"P", {"x", "y"}, true, false}, {{"x", 1}, {"y", "why"}, {"extra", 2.5}});
    return AmfValue::object({{"s", "text"},
                             {"n", 1.5},
                             {"i", 300},
                             {"b", false},
                             {"nul", AmfValue::null()},
                             {"und", AmfValue::undefined()},
                             {"d", AmfValue::date(1.0e12)},
                             {"x", AmfValue::xmlDocument("<a/>")},
                             {"e4x", AmfValue::xml("<b/>")},
                             {"ba", AmfValue::byteArray("\x00\x01\x02")},
                             {"ecma", AmfValue::ecmaArray({{"k", "v"}})},
                             {"list", AmfValue::strictArray({shared, shared, "text"})},
                             {"mixed", AmfValue::mixedArray({1}, {{"m", true}})},
                             {"typed", AmfValue::typedObject("T", {{"t", 1.0}})},
                             {"vi", AmfValue::vector(AmfVectorKind::Int, {1, 2})},
                             {"vo", AmfValue::vector(AmfVectorKind::Object, {shared}, false, "P")},
                             {"dict", AmfValue::dictionary({{"k", 1}})},
                             {"coll", AmfValue::externalizable("flex.messaging.io.ArrayCollection",
                                                               AmfValue::strictArray({1}))}});
}

bool positionInside(const Error& e, qsizetype size) {
    return e.position >= 0 && e.position <= size;
}

} // namespace

class TestHostile : public QObject {
    Q_OBJECT
private slots:
    void everyTruncationFails_data();
    void everyTruncationFails();
    void malformedAmf0_data();
    void malformedAmf0();
    void malformedAmf3_data();
    void malformedAmf3();
    void malformedCommands_data();
    void malformedCommands();
    void nestingCapIsExact();
    void referenceBombsHitTheSizeCap();
    void errorsSayWhereInTheMessage();
    void mutatedInputsFailCleanly();
};

void TestHostile::everyTruncationFails_data() {
    QTest::addColumn<int>("format"); // 0 AMF0, 3 AMF3
    QTest::newRow("amf0") << 0;
    QTest::newRow("amf3") << 3;
}

void TestHostile::everyTruncationFails() {
    QFETCH(int, format);
    const auto full = format == 0 ? encodeAmf0(richValue()) : encodeAmf3(richValue());
    QVERIFY(full.ok());
    QVERIFY(full->size() > 200);
    const auto whole = format == 0 ? decodeAmf0(*full) : decodeAmf3(*full);
    QVERIFY(whole.ok());
    for (qsizetype n = 0; n < full->size(); ++n) {
        // Decode from a copy of exactly n bytes so a read past the end would be seen by sanitizers.
        const QByteArray prefix(full->constData(), n);
        const auto r = format == 0 ? decodeAmf0(prefix) : decodeAmf3(prefix);
        QVERIFY2(!r.ok(), qPrintable(QStringLiteral("prefix of %1 bytes decoded").arg(n)));
        QVERIFY2(positionInside(r.error(), n), qPrintable(r.error().toString()));
    }
}

void TestHostile::malformedAmf0_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("what");
    QTest::newRow("empty") << QByteArray() << "no marker";
    QTest::newRow("huge strict array count") << hex("0a ffffffff") << "exceeds";
    QTest::newRow("strict array count over bytes left") << hex("0a 00000003 05 05") << "exceeds";
    QTest::newRow("huge long string") << hex("0c ffffffff 41") << "exceeds";
    QTest::newRow("huge xml") << hex("0f 7fffffff") << "exceeds";
    QTest::newRow("string longer than input") << hex("02 0010 4142") << "exceeds";
    QTest::newRow("reference with empty table") << hex("07 0000") << "only 0 objects";
    QTest::newRow("reference past the table") << hex("0a 00000002 03 0000 09 07 0005") << "only 2 objects";
    QTest::newRow("cyclic reference") << hex("0a 00000001 07 0000") << "still being read";
    QTest::newRow("empty key without end marker") << hex("03 0000 05") << "object end";
    QTest::newRow("object end as a value") << hex("09") << "object end";
    QTest::newRow("object without end") << hex("03 0001 61 05") << "member name";
    QTest::newRow("movie clip marker") << hex("04") << "reserved";
    QTest::newRow("record set marker") << hex("0e") << "reserved";
    QTest::newRow("unknown marker 0x12") << hex("12") << "unknown AMF0 marker 0x12";
    QTest::newRow("unknown marker 0xff") << hex("ff") << "unknown AMF0 marker 0xff";
    QTest::newRow("bad utf-8") << hex("02 0002 c328") << "UTF-8";
    QTest::newRow("overlong utf-8") << hex("02 0002 c0af") << "UTF-8";
    QTest::newRow("utf-16 surrogate in utf-8") << hex("02 0003 eda080") << "UTF-8";
    QTest::newRow("bad utf-8 in key") << hex("03 0001 ff 05 0000 09") << "UTF-8";
    QTest::newRow("bad utf-8 in class name") << hex("10 0001 80 0000 09") << "UTF-8";
    QTest::newRow("bad amf3 after switch") << hex("11 ff") << "unknown AMF3 marker";
    QTest::newRow("trailing bytes") << hex("05 05") << "1 bytes left";
}

void TestHostile::malformedAmf0() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, what);
    const auto r = decodeAmf0(bytes);
    QVERIFY(!r.ok());
    QVERIFY2(r.error().toString().contains(what), qPrintable(r.error().toString()));
    QVERIFY2(positionInside(r.error(), bytes.size()), qPrintable(r.error().toString()));
}

void TestHostile::malformedAmf3_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("what");
    QTest::newRow("empty") << QByteArray() << "no marker";
    QTest::newRow("truncated u29") << hex("04 ff ff") << "U29";
    // A U29 ends after 4 bytes; a 5th continuation byte is the start of something else.
    QTest::newRow("5-byte u29") << hex("04 ff ff ff ff ff") << "1 bytes left";
    QTest::newRow("5-byte u29 as a length") << hex("06 ff ff ff ff 7f") << "exceeds";
    QTest::newRow("huge string") << hex("06 ff ff ff ff") << "exceeds";
    QTest::newRow("huge byte array") << hex("0c ff ff ff ff") << "exceeds";
    QTest::newRow("huge dense array") << hex("09 ff ff ff ff 01") << "exceeds";
    QTest::newRow("huge vector int") << hex("0d ff ff ff ff 00 00000001") << "exceeds";
    QTest::newRow("huge vector double") << hex("0f 05 00 3ff0000000000000") << "exceeds";
    QTest::newRow("huge vector object") << hex("10 ff ff ff ff 00 01") << "exceeds";
    QTest::newRow("huge dictionary") << hex("11 ff ff ff ff 00 0101") << "exceeds";
    QTest::newRow("too many sealed members") << hex("0a ff ff ff f3 01") << "sealed members exceed the cap";
    QTest::newRow("sealed members over bytes left")
        << hex("0a 8c 43 01 03 61") << "100 sealed members exceed the 2 bytes left";
    QTest::newRow("string reference, empty table") << hex("06 00") << "only 0 strings";
    QTest::newRow("string reference past table") << hex("09 05 01 06 03 61 06 02") << "string reference 1";
    QTest::newRow("object reference, empty table") << hex("0a 00") << "only 0 objects";
    QTest::newRow("array reference past table") << hex("09 03 01 09 04") << "object reference 2";
    QTest::newRow("self reference") << hex("09 03 01 09 00") << "still being read";
    QTest::newRow("traits reference, empty table") << hex("0a 01") << "only 0 traits";
    QTest::newRow("traits reference past table") << hex("09 05 01 0a 0b 01 01 0a 05") << "traits reference 1";
    QTest::newRow("unknown externalizable")
        << hex("0a 07 07 782e59 0102") << "externalizable class \"x.Y\" is not known";
    QTest::newRow("unknown marker") << hex("12") << "unknown AMF3 marker 0x12";
    QTest::newRow("bad utf-8 string") << hex("06 05 fffe") << "UTF-8";
    QTest::newRow("bad utf-8 key") << hex("0a 0b 01 03 ff 01 01") << "UTF-8";
    QTest::newRow("object without end") << hex("0a 0b 01 03 61 01") << "input ends";
    QTest::newRow("date without number") << hex("08 01 00") << "date";
}

void TestHostile::malformedAmf3() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, what);
    const auto r = decodeAmf3(bytes);
    QVERIFY(!r.ok());
    QVERIFY2(r.error().toString().contains(what), qPrintable(r.error().toString()));
    QVERIFY2(positionInside(r.error(), bytes.size()), qPrintable(r.error().toString()));
    // The same bytes behind the AMF0 switch fail the same way.
    const auto via0 = decodeAmf0(hex("11") + bytes);
    QVERIFY(!via0.ok());
}

void TestHostile::malformedCommands_data() {
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("amf3");
    QTest::addColumn<QString>("what");
    QTest::newRow("amf3 empty") << QByteArray() << true << "0x00 format byte";
    QTest::newRow("amf3 wrong format byte") << hex("02 0004 70696e67") << true << "starts with 0x02";
    QTest::newRow("value cut short") << hex("02 0004 70696e67 00 3ff0") << false << "value 2";
    QTest::newRow("bad third value") << hex("00 02 0001 66 00 0000000000000000 11 0a 00") << true
                                     << "value 3";
}

void TestHostile::malformedCommands() {
    QFETCH(QByteArray, body);
    QFETCH(bool, amf3);
    QFETCH(QString, what);
    const auto r = decodeCommandValues(body, amf3);
    QVERIFY(!r.ok());
    QVERIFY2(r.error().toString().contains(what), qPrintable(r.error().toString()));
}

void TestHostile::nestingCapIsExact() {
    // AMF0 objects {"a": {"a": ...}}: 64 levels decode, 65 do not.
    auto amf0Nested = [](int levels) {
        QByteArray b;
        for (int i = 0; i < levels; ++i)
            b += hex("03 0001 61");
        b += hex("05");
        for (int i = 0; i < levels; ++i)
            b += hex("0000 09");
        return b;
    };
    QVERIFY(decodeAmf0(amf0Nested(64)).ok());
    const auto deep0 = decodeAmf0(amf0Nested(65));
    QVERIFY(!deep0.ok());
    QVERIFY2(deep0.error().toString().contains(QStringLiteral("deeper than 64")),
             qPrintable(deep0.error().toString()));

    // AMF3 arrays [[[...]]] — and far deeper input must not reach the stack's end.
    auto amf3Nested = [](int levels) {
        QByteArray b;
        for (int i = 0; i < levels; ++i)
            b += hex("09 03 01");
        return b + hex("01");
    };
    QVERIFY(decodeAmf3(amf3Nested(64)).ok());
    QVERIFY(!decodeAmf3(amf3Nested(65)).ok());
    QVERIFY(!decodeAmf3(amf3Nested(200000)).ok());
    // Levels count across the switch: 40 AMF0 levels + 30 AMF3 levels is too deep.
    QByteArray mixed;
    for (int i = 0; i < 40; ++i)
        mixed += hex("0a 00000001");
    mixed += hex("11") + amf3Nested(30);
    QVERIFY(!decodeAmf0(mixed).ok());

    // A tighter cap from the caller.
    AmfLimits tight;
    tight.maxDepth = 3;
    QVERIFY(decodeAmf3(amf3Nested(3), tight).ok());
    QVERIFY(!decodeAmf3(amf3Nested(4), tight).ok());
}

void TestHostile::referenceBombsHitTheSizeCap() {
    // Each array holds its predecessor twice: 40 levels stand for 2^40 values in a few hundred bytes.
    QByteArray amf3 = hex("09 51 01 09 03 01 04 01"); // outer array of 40, element 0 = [1] (object 1)
    for (int k = 1; k < 40; ++k)
        amf3 += hex("09 05 01 09") + QByteArray(1, char(k << 1)) + hex("09") + QByteArray(1, char(k << 1));
    const auto r3 = decodeAmf3(amf3);
    QVERIFY(!r3.ok());
    QVERIFY2(r3.error().toString().contains(QStringLiteral("size cap")), qPrintable(r3.error().toString()));

    QByteArray amf0 = hex("0a 00000028 0a 00000001 05");
    for (int k = 1; k < 40; ++k) {
        const QByteArray ref = hex("07 00") + QByteArray(1, char(k));
        amf0 += hex("0a 00000002") + ref + ref;
    }
    const auto r0 = decodeAmf0(amf0);
    QVERIFY(!r0.ok());
    QVERIFY2(r0.error().toString().contains(QStringLiteral("size cap")), qPrintable(r0.error().toString()));

    // Modest sharing stays well within the cap.
    QByteArray few = hex("09 0b 01 09 03 01 04 01");
    for (int k = 1; k < 5; ++k)
        few += hex("09 05 01 09") + QByteArray(1, char(k << 1)) + hex("09") + QByteArray(1, char(k << 1));
    QVERIFY(decodeAmf3(few).ok());

    // Strings referenced over and over are charged in full each time too: one 16 KiB string, then a
    // million one-byte references to it.
    auto u29 = [](quint32 v) {
        ByteWriter w;
        if (v < 0x80) {
            w.u8(quint8(v));
        } else if (v < 0x4000) {
            w.u8(quint8((v >> 7) | 0x80));
            w.u8(quint8(v & 0x7F));
        } else if (v < 0x200000) {
            w.u8(quint8((v >> 14) | 0x80));
            w.u8(quint8(((v >> 7) & 0x7F) | 0x80));
            w.u8(quint8(v & 0x7F));
        } else {
            w.u8(quint8((v >> 22) | 0x80));
            w.u8(quint8(((v >> 15) & 0x7F) | 0x80));
            w.u8(quint8(((v >> 8) & 0x7F) | 0x80));
            w.u8(quint8(v & 0xFF));
        }
        return w.take();
    };
    const int refs = 1000000;
    QByteArray strings = hex("09") + u29(quint32(refs + 1) << 1 | 1) + hex("01");
    strings += hex("06") + u29(16384u << 1 | 1) + QByteArray(16384, 'a');
    for (int i = 0; i < refs; ++i)
        strings += hex("06 00");
    const auto rs = decodeAmf3(strings);
    QVERIFY(!rs.ok());
    QVERIFY2(rs.error().toString().contains(QStringLiteral("size cap")), qPrintable(rs.error().toString()));
}

void TestHostile::errorsSayWhereInTheMessage() {
    // value 3 > member "info" > member "code": bad UTF-8
    const QByteArray body = hex("02 0008 6f6e537461747573 00 0000000000000000 03 0004 696e666f 03 0004 "
                                "636f6465 02 0002 c328 0000 09 0000 09");
    const auto r = decodeCommandValues(body, false);
    QVERIFY(!r.ok());
    QCOMPARE(r.error().context, (QStringList{"value 3", "member \"info\"", "member \"code\""}));
    QCOMPARE(r.error().position, qsizetype(body.indexOf(hex("02 0002 c328"))));
    QCOMPARE(
        r.error().toString(),
        QStringLiteral("value 3 > member \"info\" > member \"code\": string is not valid UTF-8 (at byte %1)")
            .arg(r.error().position));
}

void TestHostile::mutatedInputsFailCleanly() {
    // Cheap stand-in for the fuzzers in every build: flip, cut and splice seeds; nothing may crash
    // and every error must point inside the input.
    QList<QByteArray> seeds{*encodeAmf0(richValue()), hex("11") + *encodeAmf3(richValue()),
                            *encodeCommandValues({"f", 1, AmfValue::null(), richValue()}, AmfEncoding::Amf3)};
    QRandomGenerator rng(20240611);
    int failures = 0;
    for (int round = 0; round < 3000; ++round) {
        QByteArray b = seeds.at(round % seeds.size());
        const int edits = 1 + int(rng.bounded(4));
        for (int e = 0; e < edits && !b.isEmpty(); ++e) {
            const qsizetype at = rng.bounded(int(b.size()));
            switch (rng.bounded(4)) {
            case 0:
                b[at] = char(rng.bounded(256));
                break;
            case 1:
                b.truncate(at);
                break;
            case 2:
                b.insert(at, char(0xff));
                break;
            case 3:
                b.remove(at, 1);
                break;
            }
        }
        Result<QList<AmfValue>> r = QList<AmfValue>();
        if (round % 3 == 2)
            r = decodeCommandValues(b, true);
        else if (auto one = decodeAmf0(b); !one.ok())
            r = one.error();
        if (!r.ok()) {
            ++failures;
            QVERIFY2(positionInside(r.error(), b.size()), qPrintable(r.error().toString()));
        }
    }
    QVERIFY(failures > 1000); // the edits did reach the decoders
}

QTEST_GUILESS_MAIN(TestHostile)
#include "tst_hostile.moc"
