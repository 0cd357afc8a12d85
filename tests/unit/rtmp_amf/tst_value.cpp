// AmfValue: what it keeps apart, lookups, building, and the QVariant bridge the client sees.

#include "AmfTestUtil.h"

#include "rtmp/amf/AmfValue.h"

#include <QJsonDocument>
#include <QtTest>
#include <cmath>
#include <limits>

using namespace rtmp;

class TestValue : public QObject {
    Q_OBJECT
private slots:
    void keepsWhatTheWireDistinguishes();
    void integersOutsideTheAmf3RangeAreDoubles_data();
    void integersOutsideTheAmf3RangeAreDoubles();
    void lookupsAndChaining();
    void buildingDoesNotMakeCycles();
    void fromQVariant_data();
    void fromQVariant();
    void fromQVariantKeepsGivenOrder();
    void toQVariant_data();
    void toQVariant();
    void qvariantRoundTripOfClientData();
    void debugText_data();
    void debugText();
};

void TestValue::keepsWhatTheWireDistinguishes() {
    QVERIFY(AmfValue(1) != AmfValue(1.0));
    QVERIFY(AmfValue::null() != AmfValue::undefined());
    QVERIFY(AmfValue::object({{"a", 1}, {"b", 2}}) != AmfValue::object({{"b", 2}, {"a", 1}}));
    QVERIFY(AmfValue::object({{"a", 1}}) != AmfValue::ecmaArray({{"a", 1}}));
    QVERIFY(AmfValue::strictArray({1}) != AmfValue::vector(AmfVectorKind::Int, {1}));
    QVERIFY(AmfValue::object() != AmfValue::typedObject("C"));
    QVERIFY(AmfValue::typedObject("C") != AmfValue::object(AmfTraits{"C", {}, false, false}, {}));
    QVERIFY(AmfValue::date(5.0, 0) != AmfValue::date(5.0, 60));
    QVERIFY(AmfValue::xml("<a/>") != AmfValue::xmlDocument("<a/>"));
    QVERIFY(AmfValue("<a/>") != AmfValue::xml("<a/>"));
    QVERIFY(AmfValue::longString("s") != AmfValue("s"));
    QCOMPARE(AmfValue(std::nan("")), AmfValue(std::nan("")));
    QVERIFY(AmfValue::byteArray("a") != AmfValue("a"));
    QVERIFY(AmfValue::dictionary({{"k", 1}}) != AmfValue::dictionary({{"k", 1}}, true));

    const AmfValue external =
        AmfValue::externalizable("flex.messaging.io.ArrayCollection", AmfValue::strictArray({1}));
    QVERIFY(external.isObject() && external.isExternalizable() && external.isTypedObject());
    QCOMPARE(external.externalData(), AmfValue::strictArray({1}));
    QCOMPARE(external.size(), qsizetype(0));
}

void TestValue::integersOutsideTheAmf3RangeAreDoubles_data() {
    QTest::addColumn<qint64>("n");
    QTest::addColumn<bool>("integer");
    QTest::newRow("0") << qint64(0) << true;
    QTest::newRow("2^28-1") << (qint64(1) << 28) - 1 << true;
    QTest::newRow("2^28") << (qint64(1) << 28) << false;
    QTest::newRow("-2^28") << -(qint64(1) << 28) << true;
    QTest::newRow("-2^28-1") << -(qint64(1) << 28) - 1 << false;
    QTest::newRow("int64 max") << std::numeric_limits<qint64>::max() << false;
}

void TestValue::integersOutsideTheAmf3RangeAreDoubles() {
    QFETCH(qint64, n);
    QFETCH(bool, integer);
    for (const AmfValue& v :
         {AmfValue(n), AmfValue::integer(n), AmfValue::fromQVariant(QVariant::fromValue(n))}) {
        QCOMPARE(v.isInteger(), integer);
        QCOMPARE(v.isDouble(), !integer);
        QCOMPARE(v.toDouble(), double(n));
    }
    QVERIFY(AmfValue(std::numeric_limits<quint64>::max()).isDouble());
    QCOMPARE(AmfValue(2.5).toInteger(-7), qint64(-7));   // not integral
    QCOMPARE(AmfValue(1e300).toInteger(-7), qint64(-7)); // does not fit
    QCOMPARE(AmfValue(4e9).toInteger(), qint64(4000000000));
}

void TestValue::lookupsAndChaining() {
    const AmfValue reply = AmfValue::object({{"level", "status"},
                                             {"info", AmfValue::object({{"code", "NetStream.Play.Start"}})},
                                             {"list", AmfValue::strictArray({1, "b"})}});
    QCOMPARE(reply["info"]["code"].toString(), QStringLiteral("NetStream.Play.Start"));
    QVERIFY(reply["missing"]["code"].isUndefined());
    QCOMPARE(reply["list"][1].toString(), QStringLiteral("b"));
    QVERIFY(reply["list"][2].isUndefined());
    QVERIFY(reply["list"][-1].isUndefined());
    QVERIFY(reply["level"]["x"].isUndefined()); // not a container
    QVERIFY(reply.contains(u"info"));
    QCOMPARE(reply.value(u"nope", 5).toInteger(), qint64(5));
    QCOMPARE(reply.size(), qsizetype(3));

    const AmfValue mixed = AmfValue::mixedArray({10, 20}, {{"k", "v"}});
    QCOMPARE(mixed["k"].toString(), QStringLiteral("v"));
    QCOMPARE(mixed[1].toInteger(), qint64(20));
    QCOMPARE(mixed.size(), qsizetype(3));

    const AmfValue sealed = AmfValue::object(AmfTraits{"P", {"x"}, false, false}, {{"x", 4}});
    QCOMPARE(sealed["x"].toInteger(), qint64(4));
    QCOMPARE(sealed.className(), QStringLiteral("P"));
}

void TestValue::buildingDoesNotMakeCycles() {
    AmfValue v = AmfValue::object({{"a", 1}});
    QVERIFY(v.insert("self", v));
    QVERIFY(v["self"].contains(u"a"));
    QVERIFY(!v["self"].contains(u"self")); // the copy taken before the insert

    AmfValue list = AmfValue::strictArray();
    QVERIFY(list.append(list));
    QCOMPARE(list[0], AmfValue::strictArray());

    // Copies do not see later changes.
    const AmfValue before = v;
    QVERIFY(v.insert("a", 2));
    QCOMPARE(before["a"].toInteger(), qint64(1));
    QCOMPARE(v["a"].toInteger(), qint64(2));
    QCOMPARE(v.members().first().key, QStringLiteral("a")); // replaced in place, order kept
    QVERIFY(v.remove(u"a"));
    QVERIFY(!v.remove(u"a"));
    QVERIFY(!AmfValue(3).insert("x", 1));
    QVERIFY(!AmfValue::object().append(1));
}

void TestValue::fromQVariant_data() {
    QTest::addColumn<QVariant>("input");
    QTest::addColumn<AmfValue>("expected");
    QTest::newRow("invalid") << QVariant() << AmfValue::null();
    QTest::newRow("nullptr") << QVariant::fromValue(nullptr) << AmfValue::null();
    QTest::newRow("bool") << QVariant(true) << AmfValue(true);
    QTest::newRow("int") << QVariant(42) << AmfValue(42);
    QTest::newRow("uint big") << QVariant(4000000000u) << AmfValue(4000000000.0);
    QTest::newRow("double") << QVariant(2.0) << AmfValue(2.0);
    QTest::newRow("float") << QVariant(0.5f) << AmfValue(0.5);
    QTest::newRow("string") << QVariant(QStringLiteral("x")) << AmfValue("x");
    QTest::newRow("bytes") << QVariant(QByteArray("\x01\x02", 2))
                           << AmfValue::byteArray(QByteArray("\x01\x02", 2));
    QTest::newRow("date time") << QVariant(QDateTime::fromMSecsSinceEpoch(1234, QTimeZone::utc()))
                               << AmfValue::date(1234.0);
    QTest::newRow("invalid date time") << QVariant(QDateTime()) << AmfValue::date(std::nan(""));
    QTest::newRow("list") << QVariant(QVariantList{1, "a", QVariant()})
                          << AmfValue::strictArray({1, "a", AmfValue::null()});
    QTest::newRow("string list") << QVariant(QStringList{"a", "b"}) << AmfValue::strictArray({"a", "b"});
    QTest::newRow("map sorted by Qt")
        << QVariant(QVariantMap{{"b", 1}, {"a", 2}}) << AmfValue::object({{"a", 2}, {"b", 1}});
    QTest::newRow("hash sorted") << QVariant(QVariantHash{{"b", 1}, {"a", 2}})
                                 << AmfValue::object({{"a", 2}, {"b", 1}});
    QTest::newRow("nested") << QVariant(QVariantMap{{"l", QVariantList{QVariantMap{{"k", true}}}}})
                            << AmfValue::object(
                                   {{"l", AmfValue::strictArray({AmfValue::object({{"k", true}})})}});
    QTest::newRow("amf value passes through")
        << QVariant::fromValue(AmfValue::ecmaArray({{"d", 1.0}})) << AmfValue::ecmaArray({{"d", 1.0}});
    QTest::newRow("json object") << QVariant(QJsonDocument::fromJson(R"({"n": 1.5, "s": "t"})").object())
                                 << AmfValue::object({{"n", 1.5}, {"s", "t"}});
}

void TestValue::fromQVariant() {
    QFETCH(QVariant, input);
    QFETCH(AmfValue, expected);
    QCOMPARE(AmfValue::fromQVariant(input), expected);
}

void TestValue::fromQVariantKeepsGivenOrder() {
    const AmfOrderedMap pairs{
        {"app", "live"}, {"flashVer", "LNX 9,0,124,2"}, {"capabilities", 15}, {"audioCodecs", 3191.0}};
    const AmfValue expected = AmfValue::object(
        {{"app", "live"}, {"flashVer", "LNX 9,0,124,2"}, {"capabilities", 15}, {"audioCodecs", 3191.0}});
    QCOMPARE(AmfValue::fromOrderedPairs(pairs), expected);
    QCOMPARE(AmfValue::fromQVariant(QVariant::fromValue(pairs)), expected);
    // Inside a list too.
    QCOMPARE(AmfValue::fromQVariant(QVariantList{QVariant::fromValue(pairs)}),
             AmfValue::strictArray({expected}));
}

void TestValue::toQVariant_data() {
    QTest::addColumn<AmfValue>("value");
    QTest::addColumn<QVariant>("expected");
    QTest::newRow("undefined") << AmfValue::undefined() << QVariant();
    QTest::newRow("null") << AmfValue::null() << QVariant::fromValue(nullptr);
    QTest::newRow("integer as int") << AmfValue(7) << QVariant(7);
    QTest::newRow("double") << AmfValue(7.5) << QVariant(7.5);
    QTest::newRow("xml as text") << AmfValue::xml("<a/>") << QVariant(QStringLiteral("<a/>"));
    QTest::newRow("date utc") << AmfValue::date(86400000.0, 60)
                              << QVariant(QDateTime(QDate(1970, 1, 2), QTime(0, 0), QTimeZone::utc()));
    QTest::newRow("bytes") << AmfValue::byteArray("zz") << QVariant(QByteArray("zz"));
    QTest::newRow("object") << AmfValue::object({{"b", 1}, {"a", "x"}})
                            << QVariant(QVariantMap{{"a", "x"}, {"b", 1}});
    QTest::newRow("ecma") << AmfValue::ecmaArray({{"d", 2.0}}) << QVariant(QVariantMap{{"d", 2.0}});
    QTest::newRow("strict") << AmfValue::strictArray({1, "a"}) << QVariant(QVariantList{1, "a"});
    QTest::newRow("dense-only mixed") << AmfValue::mixedArray({1}, {}) << QVariant(QVariantList{1});
    QTest::newRow("mixed") << AmfValue::mixedArray({true}, {{"k", 2}})
                           << QVariant(QVariantMap{{"0", true}, {"k", 2}});
    QTest::newRow("vector") << AmfValue::vector(AmfVectorKind::Double, {0.5}) << QVariant(QVariantList{0.5});
    QTest::newRow("collection as its list")
        << AmfValue::externalizable("flex.messaging.io.ArrayCollection", AmfValue::strictArray({"p"}))
        << QVariant(QVariantList{"p"});
    QTest::newRow("dictionary") << AmfValue::dictionary({{"k", 1}, {2, "two"}})
                                << QVariant(QVariantMap{{"k", 1}, {"2", "two"}});
    QTest::newRow("duplicate key: first wins")
        << AmfValue::object({{"a", 1}, {"a", 2}}) << QVariant(QVariantMap{{"a", 1}});
}

void TestValue::toQVariant() {
    QFETCH(AmfValue, value);
    QFETCH(QVariant, expected);
    const QVariant got = value.toQVariant();
    QCOMPARE(got.metaType(), expected.metaType());
    QCOMPARE(got, expected);
}

void TestValue::qvariantRoundTripOfClientData() {
    const QVariantMap data{{"clientId", "c-17"},
                           {"count", 3},
                           {"ratio", 0.25},
                           {"tags", QStringList{"x"}},
                           {"when", QDateTime::fromMSecsSinceEpoch(99, QTimeZone::utc())},
                           {"none", QVariant()}};
    QVariantMap expected = data;
    expected["tags"] = QVariantList{"x"};
    expected["none"] = QVariant::fromValue(nullptr);
    QCOMPARE(AmfValue::fromQVariant(data).toQVariant(), QVariant(expected));
}

void TestValue::debugText_data() {
    QTest::addColumn<AmfValue>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("scalars") << AmfValue::strictArray({1, 1.0, true, AmfValue::null(), AmfValue::undefined()})
                             << "[1, 1.0, true, null, undefined]";
    QTest::newRow("object") << AmfValue::object({{"app", "li\"ve"}}) << "{\"app\": \"li\\\"ve\"}";
    QTest::newRow("typed sealed") << AmfValue::object(AmfTraits{"P", {"x"}, false, false}, {{"x", 1}})
                                  << "P<sealed x>{\"x\": 1}";
    QTest::newRow("ecma") << AmfValue::ecmaArray({{"d", 2.5}}) << "ecma{\"d\": 2.5}";
    QTest::newRow("bytes") << AmfValue::byteArray("\x01\xff") << "bytes(2: 01 ff)";
    QTest::newRow("date") << AmfValue::date(0.0) << "date(0.0 1970-01-01T00:00:00.000+00:00)";
}

void TestValue::debugText() {
    QFETCH(AmfValue, value);
    QFETCH(QString, text);
    QCOMPARE(value.toDebugString(), text);
}

QTEST_GUILESS_MAIN(TestValue)
#include "tst_value.moc"
