// Shared object message bodies against byte vectors written by hand from the format: the body header,
// the event framing and the AMF0 / AMF3 value encodings.

#include "rtmp/sharedobject/SharedObjectMessage.h"
#include "rtmp/wire/RtmpMessage.h"

#include <QTest>
#include <QtEndian>

using namespace rtmp;

namespace {

QByteArray hex(const char* text) {
    return QByteArray::fromHex(QByteArray(text));
}

// Name "so", then version, persistence and the reserved field.
QByteArray header(const char* versionAndPersistence = "00000000 00000000") {
    return hex("0002 736f") + hex(versionAndPersistence) + hex("00000000");
}

QByteArray amf3Body(const QByteArray& amf0Body) {
    return QByteArray(1, '\0') + amf0Body;
}

using Events = QList<SharedObjectEvent>;

SharedObjectMessage message(const Events& events, quint32 version = 0, bool persistent = false) {
    SharedObjectMessage m;
    m.name = QStringLiteral("so");
    m.version = version;
    m.persistent = persistent;
    m.events = events;
    return m;
}

AmfValue participants() {
    return AmfValue::strictArray({
        AmfValue::object({{"name", "Ann"}, {"id", "c1"}, {"meetingMode", "host"}}),
        AmfValue::object({{"name", "Bo"}, {"id", "c2"}, {"meetingMode", "participant"}}),
    });
}

} // namespace

class TestSharedObjectCodec : public QObject {
    Q_OBJECT
private slots:
    void decodesVectors_data();
    void decodesVectors();
    void encodesVectors_data();
    void encodesVectors();
    void roundTrips_data();
    void roundTrips();
    void rejectsHostileBodies_data();
    void rejectsHostileBodies();
    void errorsNameTheEvent();
    void encodeFailsOnOversizedName();
    void messageTypes();
};

void TestSharedObjectCodec::decodesVectors_data() {
    QTest::addColumn<int>("type");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<SharedObjectMessage>("expected");

    QTest::newRow("use, temporary") << 19 << header() + hex("01 00000000")
                                    << message({SharedObjectEvent::use()});
    QTest::newRow("release") << 19 << header() + hex("02 00000000")
                             << message({SharedObjectEvent::release()});
    QTest::newRow("version and persistence 2") << 19 << header("00000007 00000002") + hex("0b 00000000")
                                               << message({SharedObjectEvent::useSuccess()}, 7, true);
    QTest::newRow("any non-zero persistence is persistent")
        << 19 << header("00000000 00000001") << message({}, 0, true);
    QTest::newRow("reserved field ignored") << 19 << hex("0002 736f 00000000 00000000 deadbeef 08 00000000")
                                            << message({SharedObjectEvent::clear()});
    QTest::newRow("initial sync")
        << 19 << header() + hex("0b 00000000  08 00000000  04 0000000c 0001 61 00 3ff0000000000000")
        << message({SharedObjectEvent::useSuccess(), SharedObjectEvent::clear(),
                    SharedObjectEvent::change("a", 1.0)});
    QTest::newRow("change, AMF0 string") << 19 << header() + hex("04 00000008 0001 73 02 0002 6869")
                                         << message({SharedObjectEvent::change("s", QStringLiteral("hi"))});
    QTest::newRow("change, AMF0 object")
        << 19 << header() + hex("04 00000010 0001 6f 03 0001 6b 02 0003 616263 000009")
        << message({SharedObjectEvent::change("o", AmfValue::object({{"k", "abc"}}))});
    QTest::newRow("change, AMF3 switch inside type 19") << 19 << header() + hex("04 00000006 0001 61 11 0405")
                                                        << message({SharedObjectEvent::change("a", 5)});
    QTest::newRow("two pairs in one change event")
        << 19 << header() + hex("04 00000010 0001 61 00 3ff0000000000000 0001 62 05")
        << message({SharedObjectEvent::change("a", 1.0), SharedObjectEvent::change("b", nullptr)});
    QTest::newRow("request change") << 19 << header() + hex("03 00000005 0001 61 0101")
                                    << message({SharedObjectEvent::requestChange("a", true)});
    QTest::newRow("success, remove, request remove")
        << 19 << header() + hex("05 00000003 0001 61  09 00000003 0001 62  0a 00000003 0001 63")
        << message({SharedObjectEvent::success("a"), SharedObjectEvent::remove("b"),
                    SharedObjectEvent::requestRemove("c")});
    QTest::newRow("trailing bytes of a success ignored")
        << 19 << header() + hex("05 00000005 0001 61 ffff  08 00000000")
        << message({SharedObjectEvent::success("a"), SharedObjectEvent::clear()});
    QTest::newRow("send message, AMF0")
        << 19 << header() + hex("06 00000014 02 0004 70696e67 00 4000000000000000 02 0001 78")
        << message({SharedObjectEvent::sendMessage("ping", {2.0, QStringLiteral("x")})});
    QTest::newRow("send message without arguments") << 19 << header() + hex("06 00000007 02 0004 70696e67")
                                                    << message({SharedObjectEvent::sendMessage("ping", {})});
    QTest::newRow("status, code first")
        << 19 << header() + hex("07 00000010 0007 534f2e4661696c 0005 6572726f72")
        << message({SharedObjectEvent::status("SO.Fail", "error")});
    QTest::newRow("status, level first")
        << 19 << header() + hex("07 00000010 0005 6572726f72 0007 534f2e4661696c")
        << message({SharedObjectEvent::status("SO.Fail", "error")});
    QTest::newRow("status as AMF0 string values")
        << 19 << header() + hex("07 00000012 02 0005 6572726f72 02 0007 534f2e4661696c")
        << message({SharedObjectEvent::status("SO.Fail", "error")});
    QTest::newRow("unknown event type skipped")
        << 19 << header() + hex("20 00000003 abcdef  08 00000000") << message({SharedObjectEvent::clear()});
    QTest::newRow("no events") << 19 << header() << message({});

    // Type 16: the format byte, then the same framing.
    QTest::newRow("amf3: switch-prefixed integer")
        << 16 << amf3Body(header() + hex("04 00000006 0001 61 11 0405"))
        << message({SharedObjectEvent::change("a", 5)});
    QTest::newRow("amf3: bare AMF3 string")
        << 16 << amf3Body(header() + hex("04 00000007 0001 61 06 05 6869"))
        << message({SharedObjectEvent::change("a", QStringLiteral("hi"))});
    QTest::newRow("amf3: bare AMF3 true") << 16 << amf3Body(header() + hex("04 00000004 0001 61 03"))
                                          << message({SharedObjectEvent::change("a", true)});
    QTest::newRow("amf3: bare AMF3 integer 300")
        << 16 << amf3Body(header() + hex("04 00000006 0001 61 04 822c"))
        << message({SharedObjectEvent::change("a", 300)});
    QTest::newRow("amf3: bare AMF0 number")
        << 16 << amf3Body(header() + hex("04 0000000c 0001 61 00 3ff0000000000000"))
        << message({SharedObjectEvent::change("a", 1.0)});
    QTest::newRow("amf3: bare AMF0 string")
        << 16 << amf3Body(header() + hex("04 00000008 0001 73 02 0002 6869"))
        << message({SharedObjectEvent::change("s", QStringLiteral("hi"))});
    QTest::newRow("amf3: send message")
        << 16 << amf3Body(header() + hex("06 0000000e 02 0004 70696e67 11 0407 11 06 03 78"))
        << message({SharedObjectEvent::sendMessage("ping", {7, QStringLiteral("x")})});
    QTest::newRow("amf3: format byte not zero") << 16 << QByteArray(1, '\x05') + header() + hex("08 00000000")
                                                << message({SharedObjectEvent::clear()});
}

void TestSharedObjectCodec::decodesVectors() {
    QFETCH(int, type);
    QFETCH(QByteArray, body);
    QFETCH(SharedObjectMessage, expected);

    auto decoded = decodeSharedObjectMessage(body, quint8(type));
    QVERIFY2(decoded.ok(), qPrintable(decoded.ok() ? QString() : decoded.error().toString()));
    QCOMPARE(decoded->toDebugString(), expected.toDebugString());
    QVERIFY(decoded.value() == expected);
}

void TestSharedObjectCodec::encodesVectors_data() {
    QTest::addColumn<bool>("amf3");
    QTest::addColumn<SharedObjectMessage>("input");
    QTest::addColumn<QByteArray>("expected");

    // Integers go as AMF0 numbers; persistence is written as 2.
    QTest::newRow("amf0 change")
        << false << message({SharedObjectEvent::change("a", 1)}, 3, true)
        << hex("0002 736f 00000003 00000002 00000000 04 0000000c 0001 61 00 3ff0000000000000");
    QTest::newRow("amf0 use") << false << message({SharedObjectEvent::use()})
                              << header() + hex("01 00000000");
    QTest::newRow("amf0 status") << false << message({SharedObjectEvent::status("SO.Fail", "error")})
                                 << header() + hex("07 00000010 0007 534f2e4661696c 0005 6572726f72");
    QTest::newRow("amf0 send message")
        << false << message({SharedObjectEvent::sendMessage("ping", {2.0, QStringLiteral("x")})})
        << header() + hex("06 00000014 02 0004 70696e67 00 4000000000000000 02 0001 78");
    QTest::newRow("amf0 request remove")
        << false << message({SharedObjectEvent::requestRemove("a")}) << header() + hex("0a 00000003 0001 61");
    // Values as 0x11 + AMF3, the handler a plain AMF0 string.
    QTest::newRow("amf3 initial sync and message")
        << true
        << message({SharedObjectEvent::useSuccess(), SharedObjectEvent::clear(),
                    SharedObjectEvent::change("a", 5),
                    SharedObjectEvent::sendMessage("ping", {QStringLiteral("x")})},
                   1)
        << amf3Body(hex("0002 736f 00000001 00000000 00000000  0b 00000000  08 00000000"
                        "  04 00000006 0001 61 11 0405  06 0000000b 02 0004 70696e67 11 06 03 78"));
}

void TestSharedObjectCodec::encodesVectors() {
    QFETCH(bool, amf3);
    QFETCH(SharedObjectMessage, input);
    QFETCH(QByteArray, expected);

    auto encoded = encodeSharedObjectMessage(input, amf3 ? AmfEncoding::Amf3 : AmfEncoding::Amf0);
    QVERIFY2(encoded.ok(), qPrintable(encoded.ok() ? QString() : encoded.error().toString()));
    QCOMPARE(encoded->toHex(' '), expected.toHex(' '));
}

void TestSharedObjectCodec::roundTrips_data() {
    QTest::addColumn<bool>("amf3");
    QTest::addColumn<SharedObjectMessage>("input");

    const Events everyKind = {
        SharedObjectEvent::use(),
        SharedObjectEvent::release(),
        SharedObjectEvent::requestChange("participantList", participants()),
        SharedObjectEvent::change("participantList", participants()),
        SharedObjectEvent::change("empty", QString()),
        SharedObjectEvent::change("nothing", nullptr),
        SharedObjectEvent::change("gone", AmfValue::undefined()),
        SharedObjectEvent::change(QStringLiteral("名前"), QStringLiteral("ünïcødé")),
        SharedObjectEvent::change("when", AmfValue::date(1700000000000.0)),
        SharedObjectEvent::success("participantList"),
        SharedObjectEvent::sendMessage("notify",
                                       {2.5, QStringLiteral("a"), AmfValue::object({{"k", false}})}),
        SharedObjectEvent::status("SharedObject.NoWriteAccess", "error"),
        SharedObjectEvent::clear(),
        SharedObjectEvent::remove("x"),
        SharedObjectEvent::requestRemove("y"),
        SharedObjectEvent::useSuccess(),
    };
    QTest::newRow("amf0 every event kind") << false << message(everyKind, 42, false);
    QTest::newRow("amf3 every event kind") << true << message(everyKind, 0xffffffffu, true);

    Events amf3Only = {
        SharedObjectEvent::change("bytes", AmfValue::byteArray(QByteArray("\x00\x01\xff", 3))),
        SharedObjectEvent::change("int", AmfValue::integer(-12345)),
        SharedObjectEvent::change("big", AmfValue::integer(AmfValue::kMaxInteger)),
    };
    QTest::newRow("amf3 kinds AMF0 cannot say") << true << message(amf3Only);
    QTest::newRow("amf3 kinds through type 19 switch") << false << message({amf3Only[0]});
    QTest::newRow("long slot name") << false
                                    << message({SharedObjectEvent::change(QString(65535, QLatin1Char('n')),
                                                                          1.0)});
}

void TestSharedObjectCodec::roundTrips() {
    QFETCH(bool, amf3);
    QFETCH(SharedObjectMessage, input);

    const AmfEncoding encoding = amf3 ? AmfEncoding::Amf3 : AmfEncoding::Amf0;
    auto encoded = encodeSharedObjectMessage(input, encoding);
    QVERIFY2(encoded.ok(), qPrintable(encoded.ok() ? QString() : encoded.error().toString()));
    auto decoded = decodeSharedObjectMessage(encoded.value(), sharedObjectMessageType(encoding));
    QVERIFY2(decoded.ok(), qPrintable(decoded.ok() ? QString() : decoded.error().toString()));
    QCOMPARE(decoded->toDebugString(), input.toDebugString());
    QVERIFY(decoded.value() == input);
}

void TestSharedObjectCodec::rejectsHostileBodies_data() {
    QTest::addColumn<int>("type");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("maxEvents");

    const int dflt = SharedObjectLimits().maxEvents;
    QTest::newRow("empty body") << 19 << QByteArray() << dflt;
    QTest::newRow("amf3: format byte only") << 16 << hex("00") << dflt;
    QTest::newRow("name length past the end") << 19 << hex("0005 736f") << dflt;
    QTest::newRow("header cut after the version") << 19 << hex("0002 736f 00000000 0000") << dflt;
    QTest::newRow("event header cut") << 19 << header() + hex("04 0000") << dflt;
    QTest::newRow("event length past the end") << 19 << header() + hex("04 00000020 0001 61 05") << dflt;
    QTest::newRow("event length 4 GiB") << 19 << header() + hex("04 ffffffff 0001 61 05") << dflt;
    // The number's 8 bytes are there, but 6 of them belong to the next event.
    QTest::newRow("value runs into the next event")
        << 19 << header() + hex("04 00000005 0001 61 00 3f  f0 000000 0000 00") << dflt;
    QTest::newRow("slot name runs past its event")
        << 19 << header() + hex("05 00000002 0005 6162636465") << dflt;
    QTest::newRow("change without a value") << 19 << header() + hex("04 00000003 0001 61") << dflt;
    QTest::newRow("change with a partial name") << 19 << header() + hex("04 00000001 00") << dflt;
    QTest::newRow("unknown AMF0 marker") << 19 << header() + hex("04 00000004 0001 61 ff") << dflt;
    QTest::newRow("amf3: value neither AMF0 nor AMF3")
        << 16 << amf3Body(header() + hex("04 00000004 0001 61 ff")) << dflt;
    QTest::newRow("amf3: truncated switch value")
        << 16 << amf3Body(header() + hex("04 00000005 0001 61 11 06")) << dflt;
    QTest::newRow("send message without handler") << 19 << header() + hex("06 00000000") << dflt;
    QTest::newRow("send message, handler not a string")
        << 19 << header() + hex("06 00000009 00 3ff0000000000000") << dflt;
    QTest::newRow("status without strings") << 19 << header() + hex("07 00000000") << dflt;
    QTest::newRow("not a shared object type") << 20 << header() << dflt;
    QTest::newRow("more events than allowed")
        << 19 << header() + hex("08 00000000 08 00000000 08 00000000") << 2;
    QTest::newRow("packed pairs over the event cap")
        << 19 << header() + hex("04 0000000c 0001 61 05 0001 62 05 0001 63 05") << 2;

    QByteArray deep = header();
    QByteArray nested;
    for (int i = 0; i < 200; ++i)
        nested += hex("0a 00000001");
    nested += hex("05");
    const QByteArray data = hex("0001 61") + nested;
    QByteArray len(4, '\0');
    qToBigEndian<quint32>(quint32(data.size()), len.data());
    deep += hex("04") + len + data;
    QTest::newRow("nesting past the depth cap") << 19 << deep << dflt;
}

void TestSharedObjectCodec::rejectsHostileBodies() {
    QFETCH(int, type);
    QFETCH(QByteArray, body);
    QFETCH(int, maxEvents);

    SharedObjectLimits limits;
    limits.maxEvents = maxEvents;
    auto decoded = decodeSharedObjectMessage(body, quint8(type), limits);
    QVERIFY2(!decoded.ok(), qPrintable(decoded.ok() ? decoded->toDebugString() : QString()));
    QVERIFY(!decoded.error().message.isEmpty());
}

void TestSharedObjectCodec::errorsNameTheEvent() {
    const QByteArray body = header() + hex("08 00000000  04 00000003 0001 61");
    auto decoded = decodeSharedObjectMessage(body, MsgType::SharedObjectAmf0);
    QVERIFY(!decoded.ok());
    const QString text = decoded.error().toString();
    QVERIFY2(text.contains(QLatin1String("event 1 (Change)")), qPrintable(text));
    QVERIFY2(text.contains(QLatin1String("\"so\"")), qPrintable(text));
}

void TestSharedObjectCodec::encodeFailsOnOversizedName() {
    SharedObjectMessage m = message({});
    m.name = QString(65536, QLatin1Char('n'));
    QVERIFY(!encodeSharedObjectMessage(m, AmfEncoding::Amf0).ok());

    SharedObjectMessage slot = message({SharedObjectEvent::change(QString(70000, QLatin1Char('s')), 1.0)});
    QVERIFY(!encodeSharedObjectMessage(slot, AmfEncoding::Amf3).ok());
}

void TestSharedObjectCodec::messageTypes() {
    QCOMPARE(sharedObjectMessageType(AmfEncoding::Amf0), MsgType::SharedObjectAmf0);
    QCOMPARE(sharedObjectMessageType(AmfEncoding::Amf3), MsgType::SharedObjectAmf3);
    QVERIFY(isSharedObjectMessageType(16));
    QVERIFY(isSharedObjectMessageType(19));
    QVERIFY(!isSharedObjectMessageType(20));
    QVERIFY(!isSharedObjectMessageType(17));
}

QTEST_GUILESS_MAIN(TestSharedObjectCodec)
#include "tst_sharedobject_codec.moc"
