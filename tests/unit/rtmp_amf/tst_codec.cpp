// Known-answer vectors written by hand from the AMF0 / AMF3 format definitions, round trips and the
// command body framing.

#include "AmfTestUtil.h"

#include "rtmp/amf/Amf0.h"
#include "rtmp/amf/Amf3.h"
#include "rtmp/amf/AmfCommand.h"

#include <QtTest>
#include <cmath>

using namespace rtmp;

namespace {

const AmfTraits kPoint{QStringLiteral("P"), {QStringLiteral("x"), QStringLiteral("y")}, false, false};

// 33 bytes: (33 << 1 | 1) = 0x43
const char* const kArrayCollectionHex =
    "43 666c65782e6d6573736167696e672e696f2e4172726179436f6c6c656374696f6e";

} // namespace

class TestCodec : public QObject {
    Q_OBJECT
private slots:
    void amf0BothWays_data();
    void amf0BothWays();
    void amf0EncodeOnly_data();
    void amf0EncodeOnly();
    void amf0DecodeOnly_data();
    void amf0DecodeOnly();

    void amf3BothWays_data();
    void amf3BothWays();
    void amf3EncodeOnly_data();
    void amf3EncodeOnly();
    void amf3DecodeOnly_data();
    void amf3DecodeOnly();

    void roundTrips_data();
    void roundTrips();
    void longStringChosenBySize();
    void amf3ReferencesInOneValue();

    void commandBodies_data();
    void commandBodies();
    void commandDecodeKeepsAmf3TablesForTheMessage();
    void commandEncodeNeverReferencesAcrossValues();
    void encodeErrorsCarryContext_data();
    void encodeErrorsCarryContext();
    void shortStrings();
};

// ---------------------------------------------------------------------------------------- AMF0

void TestCodec::amf0BothWays_data() {
    QTest::addColumn<AmfValue>("value");
    QTest::addColumn<QByteArray>("bytes");

    QTest::newRow("number 1.5") << AmfValue(1.5) << hex("00 3ff8000000000000");
    QTest::newRow("number 0") << AmfValue(0.0) << hex("00 0000000000000000");
    QTest::newRow("number -0") << AmfValue(-0.0) << hex("00 8000000000000000");
    QTest::newRow("true") << AmfValue(true) << hex("01 01");
    QTest::newRow("false") << AmfValue(false) << hex("01 00");
    QTest::newRow("string") << AmfValue("abc") << hex("02 0003 616263");
    QTest::newRow("empty string") << AmfValue("") << hex("02 0000");
    QTest::newRow("utf-8 string") << AmfValue(QString::fromUtf8("\xc3\xa9\xe2\x82\xac"))
                                  << hex("02 0005 c3a9 e282ac");
    QTest::newRow("null") << AmfValue::null() << hex("05");
    QTest::newRow("undefined") << AmfValue::undefined() << hex("06");
    QTest::newRow("unsupported") << AmfValue::unsupported() << hex("0d");
    QTest::newRow("empty object") << AmfValue::object() << hex("03 0000 09");
    QTest::newRow("object keeps order") << AmfValue::object({{"b", 1.0}, {"a", "x"}})
                                        << hex("03 0001 62 00 3ff0000000000000  0001 61 02 0001 78  0000 09");
    QTest::newRow("nested object") << AmfValue::object({{"o", AmfValue::object({{"n", AmfValue::null()}})}})
                                   << hex("03 0001 6f 03 0001 6e 05 0000 09 0000 09");
    QTest::newRow("ecma array") << AmfValue::ecmaArray({{"x", true}})
                                << hex("08 00000001 0001 78 01 01 0000 09");
    QTest::newRow("empty ecma array") << AmfValue::ecmaArray() << hex("08 00000000 0000 09");
    QTest::newRow("strict array") << AmfValue::strictArray({1.0, "a"})
                                  << hex("0a 00000002 00 3ff0000000000000 02 0001 61");
    QTest::newRow("date 1000 ms") << AmfValue::date(1000.0) << hex("0b 408f400000000000 0000");
    QTest::newRow("marked long string") << AmfValue::longString("hi") << hex("0c 00000002 6869");
    QTest::newRow("xml document") << AmfValue::xmlDocument("<a/>") << hex("0f 00000004 3c612f3e");
    QTest::newRow("typed object") << AmfValue::typedObject("C", {{"n", AmfValue::null()}})
                                  << hex("10 0001 43 0001 6e 05 0000 09");
    // Kinds only AMF3 carries go as 0x11 + AMF3.
    QTest::newRow("byte array via amf3") << AmfValue::byteArray(hex("010203")) << hex("11 0c 07 010203");
    QTest::newRow("e4x xml via amf3") << AmfValue::xml("<a/>") << hex("11 0b 09 3c612f3e");
    QTest::newRow("mixed array via amf3")
        << AmfValue::mixedArray({true}, {{"k", AmfValue::null()}}) << hex("11 09 03 03 6b 01 01 03");
    QTest::newRow("vector via amf3") << AmfValue::vector(AmfVectorKind::Int, {1, -1})
                                     << hex("11 0d 05 00 00000001 ffffffff");
    QTest::newRow("object holding amf3 member")
        << AmfValue::object({{"b", AmfValue::byteArray(hex("ff"))}}) << hex("03 0001 62 11 0c 03 ff 0000 09");
}

void TestCodec::amf0BothWays() {
    QFETCH(AmfValue, value);
    QFETCH(QByteArray, bytes);
    const auto encoded = encodeAmf0(value);
    QVERIFY2(encoded.ok(), qPrintable(encoded.ok() ? QString() : encoded.error().toString()));
    QCOMPARE(hexOf(*encoded), hexOf(bytes));
    const auto decoded = decodeAmf0(bytes);
    QVERIFY2(decoded.ok(), qPrintable(decoded.ok() ? QString() : decoded.error().toString()));
    QCOMPARE(*decoded, value);
}

void TestCodec::amf0EncodeOnly_data() {
    QTest::addColumn<AmfValue>("value");
    QTest::addColumn<QByteArray>("bytes");
    // AMF0 has one number type.
    QTest::newRow("integer as number") << AmfValue(3) << hex("00 4008000000000000");
    // The zone field is written as 0 whatever the value holds.
    QTest::newRow("date zone written 0") << AmfValue::date(0.0, 60) << hex("0b 0000000000000000 0000");
    // An AMF3 object with sealed traits and no class name is an anonymous AMF0 object.
    QTest::newRow("sealed anonymous object")
        << AmfValue::object(AmfTraits{"", {"x"}, false, false}, {{"x", 1}})
        << hex("03 0001 78 00 3ff0000000000000 0000 09");
    QTest::newRow("externalizable via amf3")
        << AmfValue::externalizable("flex.messaging.io.ArrayCollection", AmfValue::strictArray({1}))
        << hex("11 0a 07").append(hex(kArrayCollectionHex)).append(hex("09 03 01 04 01"));
}

void TestCodec::amf0EncodeOnly() {
    QFETCH(AmfValue, value);
    QFETCH(QByteArray, bytes);
    const auto encoded = encodeAmf0(value);
    QVERIFY2(encoded.ok(), qPrintable(encoded.ok() ? QString() : encoded.error().toString()));
    QCOMPARE(hexOf(*encoded), hexOf(bytes));
}

void TestCodec::amf0DecodeOnly_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<AmfValue>("value");
    QTest::newRow("ecma count is only a hint")
        << hex("08 00000000 0001 78 01 01 0000 09") << AmfValue::ecmaArray({{"x", true}});
    QTest::newRow("ecma count larger than the pairs") << hex("08 ffffffff 0000 09") << AmfValue::ecmaArray();
    QTest::newRow("boolean any non-zero") << hex("01 7f") << AmfValue(true);
    QTest::newRow("date keeps zone field") << hex("0b 0000000000000000 ffc4") << AmfValue::date(0.0, -60);
    QTest::newRow("switch to amf3 integer") << hex("11 04 05") << AmfValue(5);
    QTest::newRow("switch to amf3 object")
        << hex("11 0a 0b 01 03 61 04 01 01") << AmfValue::object({{"a", 1}});
    // Strict array is table index 0, the object inside it index 1.
    QTest::newRow("reference") << hex("0a 00000002 03 0001 61 05 0000 09 07 0001")
                               << AmfValue::strictArray({AmfValue::object({{"a", AmfValue::null()}}),
                                                         AmfValue::object({{"a", AmfValue::null()}})});
    QTest::newRow("duplicate keys kept")
        << hex("03 0001 61 01 01 0001 61 01 00 0000 09") << AmfValue::object({{"a", true}, {"a", false}});
    QTest::newRow("utf-8 bom kept") << hex("02 0003 efbbbf") << AmfValue(QString(QChar(0xFEFF)));
}

void TestCodec::amf0DecodeOnly() {
    QFETCH(QByteArray, bytes);
    QFETCH(AmfValue, value);
    const auto decoded = decodeAmf0(bytes);
    QVERIFY2(decoded.ok(), qPrintable(decoded.ok() ? QString() : decoded.error().toString()));
    QCOMPARE(*decoded, value);
}

// ---------------------------------------------------------------------------------------- AMF3

void TestCodec::amf3BothWays_data() {
    QTest::addColumn<AmfValue>("value");
    QTest::addColumn<QByteArray>("bytes");

    QTest::newRow("undefined") << AmfValue::undefined() << hex("00");
    QTest::newRow("null") << AmfValue::null() << hex("01");
    QTest::newRow("false") << AmfValue(false) << hex("02");
    QTest::newRow("true") << AmfValue(true) << hex("03");
    QTest::newRow("int 0") << AmfValue(0) << hex("04 00");
    QTest::newRow("int 127") << AmfValue(127) << hex("04 7f");
    QTest::newRow("int 128") << AmfValue(128) << hex("04 81 00");
    QTest::newRow("int 16383") << AmfValue(16383) << hex("04 ff 7f");
    QTest::newRow("int 16384") << AmfValue(16384) << hex("04 81 80 00");
    QTest::newRow("int 2097151") << AmfValue(2097151) << hex("04 ff ff 7f");
    QTest::newRow("int 2097152") << AmfValue(2097152) << hex("04 80 c0 80 00");
    QTest::newRow("int max") << AmfValue(268435455) << hex("04 bf ff ff ff");
    QTest::newRow("int -1") << AmfValue(-1) << hex("04 ff ff ff ff");
    QTest::newRow("int min") << AmfValue(-268435456) << hex("04 c0 80 80 00");
    QTest::newRow("double") << AmfValue(1.5) << hex("05 3ff8000000000000");
    QTest::newRow("integral double stays double") << AmfValue(2.0) << hex("05 4000000000000000");
    QTest::newRow("string") << AmfValue("abc") << hex("06 07 616263");
    QTest::newRow("empty string") << AmfValue("") << hex("06 01");
    QTest::newRow("xml document") << AmfValue::xmlDocument("<a/>") << hex("07 09 3c612f3e");
    QTest::newRow("date") << AmfValue::date(1000.0) << hex("08 01 408f400000000000");
    QTest::newRow("strict array") << AmfValue::strictArray({1, 2}) << hex("09 05 01 04 01 04 02");
    QTest::newRow("empty array") << AmfValue::strictArray() << hex("09 01 01");
    QTest::newRow("associative array") << AmfValue::ecmaArray({{"a", 1}}) << hex("09 01 03 61 04 01 01");
    QTest::newRow("mixed array") << AmfValue::mixedArray({true}, {{"k", AmfValue::null()}})
                                 << hex("09 03 03 6b 01 01 03");
    QTest::newRow("anonymous object") << AmfValue::object({{"a", 1}}) << hex("0a 0b 01 03 61 04 01 01");
    QTest::newRow("empty anonymous object") << AmfValue::object() << hex("0a 0b 01 01");
    QTest::newRow("sealed typed object")
        << AmfValue::object(kPoint, {{"x", 1}, {"y", 2}}) << hex("0a 23 03 50 03 78 03 79 04 01 04 02");
    QTest::newRow("sealed + dynamic")
        << AmfValue::object(AmfTraits{"Q", {"x"}, true, false}, {{"x", 1}, {"d", true}})
        << hex("0a 1b 03 51 03 78 04 01 03 64 03 01");
    // Sealed "x" and a dynamic "x" (key by string reference): both kept, in wire order.
    QTest::newRow("dynamic member named like a sealed one")
        << AmfValue::object(AmfTraits{"P", {"x"}, true, false}, {{"x", 1}, {"x", 2}})
        << hex("0a 1b 03 50 03 78 04 01 02 04 02 01");
    QTest::newRow("typed dynamic object")
        << AmfValue::typedObject("T", {{"a", AmfValue::null()}}) << hex("0a 0b 03 54 03 61 01 01");
    QTest::newRow("e4x xml") << AmfValue::xml("<a/>") << hex("0b 09 3c612f3e");
    QTest::newRow("byte array") << AmfValue::byteArray(hex("010203")) << hex("0c 07 010203");
    QTest::newRow("vector int") << AmfValue::vector(AmfVectorKind::Int, {1, -1})
                                << hex("0d 05 00 00000001 ffffffff");
    QTest::newRow("vector uint fixed")
        << AmfValue::vector(AmfVectorKind::UInt, {AmfValue(quint32(4294967295u))}, true)
        << hex("0e 03 01 ffffffff");
    QTest::newRow("vector double") << AmfValue::vector(AmfVectorKind::Double, {0.5})
                                   << hex("0f 03 00 3fe0000000000000");
    QTest::newRow("vector object") << AmfValue::vector(AmfVectorKind::Object, {1}, false, "")
                                   << hex("10 03 00 01 04 01");
    QTest::newRow("vector object typed")
        << AmfValue::vector(AmfVectorKind::Object, {AmfValue::null()}, false, "P")
        << hex("10 03 00 03 50 01");
    QTest::newRow("dictionary") << AmfValue::dictionary({{"k", 1}}) << hex("11 03 00 06 03 6b 04 01");
    QTest::newRow("dictionary weak, object key")
        << AmfValue::dictionary({{AmfValue::object(), true}}, true) << hex("11 03 01 0a 0b 01 01 03");
    QTest::newRow("array collection")
        << AmfValue::externalizable("flex.messaging.io.ArrayCollection", AmfValue::strictArray({1}))
        << hex("0a 07").append(hex(kArrayCollectionHex)).append(hex("09 03 01 04 01"));
    // Repeats inside one value use the tables.
    QTest::newRow("string reference")
        << AmfValue::strictArray({"ab", "ab"}) << hex("09 05 01 06 05 6162 06 00");
    QTest::newRow("empty string never referenced")
        << AmfValue::strictArray({"", ""}) << hex("09 05 01 06 01 06 01");
    QTest::newRow("traits reference")
        << AmfValue::strictArray({AmfValue::object({{"a", 1}}), AmfValue::object({{"a", 2}})})
        << hex("09 05 01 0a 0b 01 03 61 04 01 01 0a 01 00 04 02 01");
    QTest::newRow("sealed traits reference")
        << AmfValue::strictArray({AmfValue::object(kPoint, {{"x", 1}, {"y", 2}}),
                                  AmfValue::object(kPoint, {{"x", 3}, {"y", 4}})})
        << hex("09 05 01 0a 23 03 50 03 78 03 79 04 01 04 02 0a 01 04 03 04 04");
}

void TestCodec::amf3BothWays() {
    QFETCH(AmfValue, value);
    QFETCH(QByteArray, bytes);
    const auto encoded = encodeAmf3(value);
    QVERIFY2(encoded.ok(), qPrintable(encoded.ok() ? QString() : encoded.error().toString()));
    QCOMPARE(hexOf(*encoded), hexOf(bytes));
    const auto decoded = decodeAmf3(bytes);
    QVERIFY2(decoded.ok(), qPrintable(decoded.ok() ? QString() : decoded.error().toString()));
    QCOMPARE(*decoded, value);
}

void TestCodec::amf3EncodeOnly_data() {
    QTest::addColumn<AmfValue>("value");
    QTest::addColumn<QByteArray>("bytes");
    // Out of the 29-bit range: a double (the value itself already is one).
    QTest::newRow("2^28 as double") << AmfValue(qint64(1) << 28) << hex("05 41b0000000000000");
    QTest::newRow("-2^28-1 as double") << AmfValue(-(qint64(1) << 28) - 1) << hex("05 c1b0000001000000");
    QTest::newRow("unsupported as undefined") << AmfValue::unsupported() << hex("00");
    QTest::newRow("long string mark is AMF0 only") << AmfValue::longString("a") << hex("06 03 61");
    QTest::newRow("date zone dropped") << AmfValue::date(0.0, 120) << hex("08 01 0000000000000000");
    // Members beyond the sealed ones make the traits dynamic rather than being dropped.
    QTest::newRow("extra members go dynamic")
        << AmfValue::object(AmfTraits{"P", {"x"}, false, false}, {{"x", 1}, {"z", 2}})
        << hex("0a 1b 03 50 03 78 04 01 03 7a 04 02 01");
    QTest::newRow("missing sealed member is undefined")
        << AmfValue::object(AmfTraits{"P", {"x"}, false, false}, {}) << hex("0a 13 03 50 03 78 00");
}

void TestCodec::amf3EncodeOnly() {
    QFETCH(AmfValue, value);
    QFETCH(QByteArray, bytes);
    const auto encoded = encodeAmf3(value);
    QVERIFY2(encoded.ok(), qPrintable(encoded.ok() ? QString() : encoded.error().toString()));
    QCOMPARE(hexOf(*encoded), hexOf(bytes));
}

void TestCodec::amf3DecodeOnly_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<AmfValue>("value");
    const AmfValue a1 = AmfValue::object({{"a", 1}});
    // array is object 0, the inner object 1: "0a 02" refers back to it.
    QTest::newRow("object reference")
        << hex("09 05 01 0a 0b 01 03 61 04 01 01 0a 02") << AmfValue::strictArray({a1, a1});
    QTest::newRow("date reference") << hex("09 05 01 08 01 0000000000000000 08 02")
                                    << AmfValue::strictArray({AmfValue::date(0.0), AmfValue::date(0.0)});
    QTest::newRow("byte array reference")
        << hex("09 05 01 0c 03 ff 0c 02")
        << AmfValue::strictArray({AmfValue::byteArray(hex("ff")), AmfValue::byteArray(hex("ff"))});
    QTest::newRow("key via string reference") << hex("09 05 01 06 03 61 0a 0b 01 00 04 07 01")
                                              << AmfValue::strictArray({"a", AmfValue::object({{"a", 7}})});
    QTest::newRow("object proxy")
        << hex("0a 07 3b 666c65782e6d6573736167696e672e696f2e4f626a65637450726f7879 0a 0b 01 03 61 03 01")
        << AmfValue::externalizable("flex.messaging.io.ObjectProxy", AmfValue::object({{"a", true}}));
    QTest::newRow("vector int beyond 29 bits")
        << hex("0d 03 00 7fffffff") << AmfValue::vector(AmfVectorKind::Int, {AmfValue(2147483647.0)});
    QTest::newRow("2-byte u29 with high bits") << hex("04 ff 7f") << AmfValue(16383);
}

void TestCodec::amf3DecodeOnly() {
    QFETCH(QByteArray, bytes);
    QFETCH(AmfValue, value);
    const auto decoded = decodeAmf3(bytes);
    QVERIFY2(decoded.ok(), qPrintable(decoded.ok() ? QString() : decoded.error().toString()));
    QCOMPARE(*decoded, value);
}

// ---------------------------------------------------------------------------------------- round trips

void TestCodec::roundTrips_data() {
    QTest::addColumn<AmfValue>("value");
    QTest::addColumn<bool>("amf0"); // also exact through AMF0 (no integers, no sealed traits)

    AmfValue info = AmfValue::object({{"level", "status"},
                                      {"code", "NetConnection.Connect.Success"},
                                      {"description", QString::fromUtf8("Verbunden \xe2\x9c\x93")},
                                      {"objectEncoding", 3.0}});
    QTest::newRow("connect reply info") << info << true;

    AmfValue nested = AmfValue::object(
        {{"list", AmfValue::strictArray({info, info, AmfValue::ecmaArray({{"z", -1.25}})})},
         {"when", AmfValue::date(1700000000123.0)},
         {"typed", AmfValue::typedObject("com.example.User", {{"name", "Ann"}, {"age", 31.0}})},
         {"bytes", AmfValue::byteArray(QByteArray(300, '\x5a'))},
         {"nothing", AmfValue::null()},
         {"gone", AmfValue::undefined()}});
    QTest::newRow("nested mixed kinds") << nested << true;

    QList<AmfValue> participants;
    for (int i = 0; i < 50; ++i) {
        participants.append(
            AmfValue::object(AmfTraits{"Participant", {"id", "name", "host"}, true, false},
                             {{"id", i}, {"name", QStringLiteral("user %1").arg(i % 7)}, {"host", i == 0}}));
    }
    QTest::newRow("many objects sharing traits") << AmfValue::strictArray(participants) << false;

    QTest::newRow("amf3 kinds")
        << AmfValue::strictArray(
               {AmfValue::vector(AmfVectorKind::Double, {1.0, -2.5}),
                AmfValue::vector(AmfVectorKind::Object, {info, 3}, true, "*"),
                AmfValue::dictionary({{1, "one"}, {"two", 2}, {AmfValue::strictArray({1}), true}}),
                AmfValue::mixedArray({1, 2}, {{"k", "v"}}), AmfValue::xml("<r><c/></r>"),
                AmfValue::externalizable("flex.messaging.io.ArrayCollection", AmfValue::strictArray({info}))})
        << false;

    QString big(70000, QChar(u'x'));
    QTest::newRow("long string in object") << AmfValue::object({{"big", big}, {"after", true}}) << true;

    AmfValue deep = AmfValue::strictArray({"leaf"});
    for (int i = 1; i < 64; ++i)
        deep = i % 2 ? AmfValue::object({{"d", deep}}) : AmfValue::strictArray({deep});
    QTest::newRow("64 levels deep") << deep << true;
}

void TestCodec::roundTrips() {
    QFETCH(AmfValue, value);
    QFETCH(bool, amf0);

    const auto e3 = encodeAmf3(value);
    QVERIFY2(e3.ok(), qPrintable(e3.ok() ? QString() : e3.error().toString()));
    const auto d3 = decodeAmf3(*e3);
    QVERIFY2(d3.ok(), qPrintable(d3.ok() ? QString() : d3.error().toString()));
    QCOMPARE(*d3, value);

    const auto e0 = encodeAmf0(value);
    QVERIFY2(e0.ok(), qPrintable(e0.ok() ? QString() : e0.error().toString()));
    const auto d0 = decodeAmf0(*e0);
    QVERIFY2(d0.ok(), qPrintable(d0.ok() ? QString() : d0.error().toString()));
    if (amf0)
        QCOMPARE(*d0, value);
    else
        QCOMPARE(d0->size(), value.size());

    // Both framings of a command carrying it.
    const QList<AmfValue> command{"call", 7.0, AmfValue::null(), value};
    for (AmfEncoding encoding : {AmfEncoding::Amf0, AmfEncoding::Amf3}) {
        const auto body = encodeCommandValues(command, encoding);
        QVERIFY(body.ok());
        const auto back = decodeCommandValues(*body, encoding == AmfEncoding::Amf3);
        QVERIFY2(back.ok(), qPrintable(back.ok() ? QString() : back.error().toString()));
        QCOMPARE(back->size(), command.size());
        if (encoding == AmfEncoding::Amf3 || amf0) QCOMPARE(back->at(3), value);
    }
}

void TestCodec::longStringChosenBySize() {
    // 65535 bytes still fit the short form; one more byte needs the long one. Count bytes, not chars.
    const QString fits(65535, QChar(u'a'));
    const QString over(65536, QChar(u'a'));
    const QString wide(21846, QChar(0x20AC)); // 3 bytes each: 65538 bytes
    QCOMPARE(encodeAmf0(fits)->left(3), hex("02 ffff"));
    QCOMPARE(encodeAmf0(over)->left(5), hex("0c 00010000"));
    QCOMPARE(encodeAmf0(wide)->left(5), hex("0c 00010002"));
    QVERIFY(!AmfValue(fits).isLongString());
    QVERIFY(AmfValue(wide).isLongString());
    QCOMPARE(decodeAmf0(*encodeAmf0(wide))->toString(), wide);
}

void TestCodec::amf3ReferencesInOneValue() {
    // The same payload twice becomes an object reference; an equal but separate one does not.
    const AmfValue shared = AmfValue::object({{"a", 1}});
    const auto same = encodeAmf3(AmfValue::strictArray({shared, shared}));
    QCOMPARE(hexOf(*same), hexOf(hex("09 05 01 0a 0b 01 03 61 04 01 01 0a 02")));

    // Dates, XML and byte arrays take object-table slots too: the reference after them must count them.
    const AmfValue bytes = AmfValue::byteArray(hex("aa"));
    const auto counted =
        encodeAmf3(AmfValue::strictArray({AmfValue::date(0.0), AmfValue::xml("<x/>"), bytes, bytes}));
    QCOMPARE(hexOf(*counted), hexOf(hex("09 09 01 08 01 0000000000000000 0b 09 3c782f3e 0c 03 aa 0c 06")));
    const auto decoded = decodeAmf3(*counted);
    QVERIFY(decoded.ok());
    QCOMPARE(decoded->elements().at(3), bytes);

    // An encoder with references off writes everything in full but still decodes the same.
    ByteWriter out;
    Amf3Encoder encoder(out);
    encoder.setReferencesEnabled(false);
    QVERIFY(encoder.write(AmfValue::strictArray({"ab", "ab", shared, shared})).ok());
    QCOMPARE(hexOf(out.data()),
             hexOf(hex("09 09 01 06 05 6162 06 05 6162 0a 0b 01 03 61 04 01 01 0a 0b 01 03 61 04 01 01")));
    QCOMPARE(*decodeAmf3(out.data()), AmfValue::strictArray({"ab", "ab", shared, shared}));
}

// ---------------------------------------------------------------------------------------- commands

void TestCodec::commandBodies_data() {
    QTest::addColumn<QList<AmfValue>>("values");
    QTest::addColumn<int>("encoding");
    QTest::addColumn<QByteArray>("bytes");

    const QByteArray connect = hex("02 0007").append("connect");
    const QByteArray result = hex("02 0007").append("_result");
    QTest::newRow("amf0 connect") << QList<AmfValue>{"connect", 1.0, AmfValue::object({{"app", "live"}})} << 0
                                  << connect +
                                         hex("00 3ff0000000000000 03 0003 617070 02 0004 6c697665 0000 09");
    QTest::newRow("amf0 call with integer txn") << QList<AmfValue>{"ping", 0, AmfValue::null()} << 0
                                                << hex("02 0004 70696e67 00 0000000000000000 05");
    // Name and transaction id stay AMF0, the rest goes as 0x11 + AMF3.
    QTest::newRow("amf3 result") << QList<AmfValue>{"_result", 1, AmfValue::null(),
                                                    AmfValue::object({{"a", 1}})}
                                 << 3
                                 << hex("00") + result +
                                        hex("00 3ff0000000000000 11 01 11 0a 0b 01 03 61 04 01 01");
    QTest::newRow("amf3 name not a string goes amf3")
        << QList<AmfValue>{AmfValue::object(), 2} << 3 << hex("00 11 0a 0b 01 01 00 4000000000000000");
    // AMF3 has no "unsupported": where AMF0 is allowed it stays 0x0D.
    QTest::newRow("amf3 unsupported stays amf0")
        << QList<AmfValue>{AmfValue::unsupported(), 1} << 3 << hex("00 0d 00 3ff0000000000000");
    QTest::newRow("amf3 empty") << QList<AmfValue>{} << 3 << hex("00");
    QTest::newRow("amf0 empty") << QList<AmfValue>{} << 0 << QByteArray();
}

void TestCodec::commandBodies() {
    QFETCH(QList<AmfValue>, values);
    QFETCH(int, encoding);
    QFETCH(QByteArray, bytes);
    const bool amf3 = encoding == 3;
    const auto encoded = encodeCommandValues(values, amf3 ? AmfEncoding::Amf3 : AmfEncoding::Amf0);
    QVERIFY(encoded.ok());
    QCOMPARE(hexOf(*encoded), hexOf(bytes));

    const auto decoded = decodeCommandValues(bytes, amf3);
    QVERIFY2(decoded.ok(), qPrintable(decoded.ok() ? QString() : decoded.error().toString()));
    QCOMPARE(decoded->size(), values.size());
    for (qsizetype i = 0; i < values.size(); ++i) {
        // Integers in plain AMF0 positions come back as numbers.
        if (values.at(i).isInteger() && !decoded->at(i).isInteger())
            QCOMPARE(decoded->at(i).toDouble(), values.at(i).toDouble());
        else
            QCOMPARE(decoded->at(i), values.at(i));
    }
}

void TestCodec::commandDecodeKeepsAmf3TablesForTheMessage() {
    // A peer that lets the tables run across top-level values: the second value refers to the
    // first one's string and traits.
    const QByteArray body =
        hex("00 02 0001 66 00 0000000000000000 11 0a 0b 01 03 61 06 05 6869 01 11 0a 01 00 06 02 01");
    const auto values = decodeCommandValues(body, true);
    QVERIFY2(values.ok(), qPrintable(values.ok() ? QString() : values.error().toString()));
    QCOMPARE(values->size(), 4);
    QCOMPARE(values->at(2), AmfValue::object({{"a", "hi"}}));
    QCOMPARE(values->at(3), AmfValue::object({{"a", "hi"}}));
    // The same in a type 20 body.
    const auto plain = decodeCommandValues(body.mid(1), false);
    QVERIFY(plain.ok());
    QCOMPARE(plain->at(3), AmfValue::object({{"a", "hi"}}));
}

void TestCodec::commandEncodeNeverReferencesAcrossValues() {
    const AmfValue o = AmfValue::object({{"a", "hi"}});
    const auto body =
        encodeCommandValues({"f", 0, o, o, AmfValue::strictArray({"hi", "hi"})}, AmfEncoding::Amf3);
    QVERIFY(body.ok());
    // First AMF3 value: tables empty on both sides, references allowed. Later ones: everything in full.
    QCOMPARE(hexOf(*body), hexOf(hex("00 02 0001 66 00 0000000000000000 "
                                     "11 0a 0b 01 03 61 06 05 6869 01 "
                                     "11 0a 0b 01 03 61 06 05 6869 01 "
                                     "11 09 05 01 06 05 6869 06 05 6869")));
    const auto back = decodeCommandValues(*body, true);
    QVERIFY(back.ok());
    QCOMPARE(back->at(3), o);
    QCOMPARE(back->at(4), AmfValue::strictArray({"hi", "hi"}));

    // References within the first value still resolve against a reader that keeps tables per message.
    const auto first = encodeCommandValues({"f", 0, AmfValue::strictArray({o, o}), o}, AmfEncoding::Amf3);
    QVERIFY(first.ok());
    const auto decoded = decodeCommandValues(*first, true);
    QVERIFY(decoded.ok());
    QCOMPARE(decoded->at(2), AmfValue::strictArray({o, o}));
    QCOMPARE(decoded->at(3), o);
}

void TestCodec::encodeErrorsCarryContext_data() {
    QTest::addColumn<AmfValue>("value");
    QTest::addColumn<QString>("where");
    QTest::addColumn<QString>("what");

    QTest::newRow("empty key") << AmfValue::object({{"info", AmfValue::object({{"", 1}})}})
                               << "member \"info\""
                               << "empty";
    QTest::newRow("unknown externalizable")
        << AmfValue::strictArray({AmfValue::externalizable("x.Y", 1)}) << "element 0"
        << "x.Y";
    QTest::newRow("vector int item") << AmfValue::vector(AmfVectorKind::Int, {1, "two"}) << ""
                                     << "vector item 1";
    AmfValue deep = AmfValue::strictArray();
    for (int i = 0; i < 64; ++i)
        deep = AmfValue::strictArray({deep});
    QTest::newRow("65 levels") << deep << ""
                               << "deeper than 64";
}

void TestCodec::encodeErrorsCarryContext() {
    QFETCH(AmfValue, value);
    QFETCH(QString, where);
    QFETCH(QString, what);
    for (AmfEncoding encoding : {AmfEncoding::Amf0, AmfEncoding::Amf3}) {
        const auto r = encodeCommandValues({"call", 0, AmfValue::null(), value}, encoding);
        QVERIFY(!r.ok());
        const QString text = r.error().toString();
        QVERIFY2(text.startsWith(QStringLiteral("value 4")), qPrintable(text));
        QVERIFY2(text.contains(where) && text.contains(what), qPrintable(text));
    }
    // Nothing half-written stays behind in a writer.
    ByteWriter out;
    out.u8(0xAB);
    Amf0Encoder encoder(out);
    QVERIFY(!encoder.write(value).ok());
    QCOMPARE(hexOf(out.data()), QByteArray("ab"));
}

void TestCodec::shortStrings() {
    ByteWriter out;
    QVERIFY(Amf0Encoder::writeShortString(out, u"participantList").ok());
    QVERIFY(!Amf0Encoder::writeShortString(out, QString(65536, u'x')).ok());
    out.u8(0x42);
    ByteReader in(out.data());
    const auto name = Amf0Decoder::readShortString(in);
    QVERIFY(name.ok());
    QCOMPARE(*name, QStringLiteral("participantList"));
    QCOMPARE(in.u8(), quint8(0x42));
    const auto none = Amf0Decoder::readShortString(in);
    QVERIFY(!none.ok());

    // AMF0 keys carry a u16 length; AMF3 has room for them.
    const AmfValue longKey = AmfValue::object({{QString(70000, u'k'), 1}});
    const auto amf0 = encodeAmf0(longKey);
    QVERIFY(!amf0.ok());
    QVERIFY2(amf0.error().toString().contains(QStringLiteral("65535")), qPrintable(amf0.error().toString()));
    QCOMPARE(*decodeAmf3(*encodeAmf3(longKey)), longKey);
}

QTEST_GUILESS_MAIN(TestCodec)
#include "tst_codec.moc"
