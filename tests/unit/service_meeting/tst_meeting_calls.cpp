// The checks every client call goes through before the meeting or phone application acts on it, and
// the small guards beside them: names, secrets, rates and the new configuration fields.

#include "MeetingCalls.h"
#include "MeetingRoom.h"
#include "ServiceConfig.h"

#include "platform/VirtualClock.h"

#include <QDir>
#include <QtTest>

using namespace service;
using rtmp::AmfValue;

Q_DECLARE_METATYPE(QList<rtmp::AmfValue>)

class TestMeetingCalls : public QObject {
    Q_OBJECT
private slots:
    void parse_data();
    void parse();
    void hostOnlyMethods();
    void boundsFollowLimits();
    void cleanName_data();
    void cleanName();
    void secrets();
    void rateLimitRefills();
    void configFields_data();
    void configFields();
};

void TestMeetingCalls::parse_data() {
    QTest::addColumn<int>("scope");
    QTest::addColumn<QString>("method");
    QTest::addColumn<QList<AmfValue>>("args");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<QString>("errorMentions");

    const int meeting = int(CallScope::Meeting), phone = int(CallScope::Phone);
    const QString big(501, QLatin1Char('x'));
    QTest::newRow("chat") << meeting << "createChatMessage"
                          << QList<AmfValue>{"id1", "hello", "Ann", "c1", "participant"} << true
                          << QStringList{"id1", "hello", "Ann", "c1", "participant"} << "";
    QTest::newRow("chat before an id was given")
        << meeting << "createChatMessage"
        << QList<AmfValue>{"id1", "hi", "Ann", AmfValue::null(), "participant"} << true
        << QStringList{"id1", "hi", "Ann", "", "participant"} << "";
    QTest::newRow("chat blank") << meeting << "createChatMessage" << QList<AmfValue>{"id1", "   ", "Ann"}
                                << false << QStringList{} << "content";
    QTest::newRow("chat too long") << meeting << "createChatMessage" << QList<AmfValue>{"id1", big, "Ann"}
                                   << false << QStringList{} << "longer than 500";
    QTest::newRow("chat content an object")
        << meeting << "createChatMessage" << QList<AmfValue>{"id1", AmfValue::object({{"a", 1}})} << false
        << QStringList{} << "must be a text";
    QTest::newRow("chat without id") << meeting << "createChatMessage" << QList<AmfValue>{AmfValue(), "hi"}
                                     << false << QStringList{} << "chat id is missing";
    QTest::newRow("history, no id") << meeting << "getChatHistory" << QList<AmfValue>{} << true
                                    << QStringList{""} << "";
    QTest::newRow("history, number id")
        << meeting << "getChatHistory" << QList<AmfValue>{7} << false << QStringList{} << "must be a text";
    QTest::newRow("question") << meeting << "sendQuestion" << QList<AmfValue>{"Why?", "Bo"} << true
                              << QStringList{"Why?", "Bo"} << "";
    QTest::newRow("question missing")
        << meeting << "sendQuestion" << QList<AmfValue>{} << false << QStringList{} << "question is missing";
    QTest::newRow("delete question by number")
        << meeting << "deleteQuestion" << QList<AmfValue>{42} << true << QStringList{"42"} << "";
    QTest::newRow("delete question NaN")
        << meeting << "deleteQuestion" << QList<AmfValue>{std::nan("")} << false << QStringList{} << "number";
    QTest::newRow("permission") << meeting << "updatePermission" << QList<AmfValue>{"c2", "presenter"} << true
                                << QStringList{"c2", "presenter"} << "";
    QTest::newRow("too many arguments") << meeting << "clientReady" << QList<AmfValue>(17, AmfValue(1))
                                        << false << QStringList{} << "too many";
    QTest::newRow("unknown") << meeting << "formatDisk" << QList<AmfValue>{} << false << QStringList{}
                             << "unknown";
    QTest::newRow("phone method in a meeting")
        << meeting << "makeCall" << QList<AmfValue>{} << false << QStringList{} << "unknown";
    QTest::newRow("make call") << phone << "makeCall" << QList<AmfValue>{"1234#", "", AmfValue::strictArray()}
                               << true << QStringList{"1234#", ""} << "";
    QTest::newRow("make call null") << phone << "makeCall" << QList<AmfValue>{AmfValue::null()} << true
                                    << QStringList{"", ""} << "";
    QTest::newRow("dtmf") << phone << "sendDTMF" << QList<AmfValue>{"*8", 1000} << true << QStringList{"*8"}
                          << "";
    QTest::newRow("dtmf letters") << phone << "sendDTMF" << QList<AmfValue>{"*8; rm", 1000} << false
                                  << QStringList{} << "digits";
    QTest::newRow("dtmf duration") << phone << "sendDTMF" << QList<AmfValue>{"1", -5} << false
                                   << QStringList{} << "duration";
    QTest::newRow("meeting method on the phone")
        << phone << "createChatMessage" << QList<AmfValue>{"a", "b"} << false << QStringList{} << "unknown";
}

void TestMeetingCalls::parse() {
    QFETCH(int, scope);
    QFETCH(QString, method);
    QFETCH(QList<AmfValue>, args);
    QFETCH(bool, ok);
    QFETCH(QStringList, texts);
    QFETCH(QString, errorMentions);
    const CallParseResult r = parseCall(CallScope(scope), method, args);
    QCOMPARE(r.ok, ok);
    if (ok) {
        QCOMPARE(r.call.texts, texts);
    } else {
        QVERIFY2(r.error.contains(errorMentions), qPrintable(r.error));
        // Refusals name the argument, never its value.
        for (const AmfValue& a : args)
            if (a.isString() && a.toString().size() > 3) QVERIFY(!r.error.contains(a.toString()));
    }
}

void TestMeetingCalls::hostOnlyMethods() {
    const QStringList hostOnly{
        "deleteQuestion",     "startRecord",      "stopRecord",        "endMeeting",  "lockConferenceLine",
        "muteConferenceLine", "updatePermission", "deleteChatMessage", "blockClient", "unblockClient"};
    for (const QString& m : knownMethods(CallScope::Meeting)) {
        QList<AmfValue> args{"a", "presenter", "c", "d", "e"};
        const CallParseResult r = parseCall(CallScope::Meeting, m, args);
        QVERIFY2(r.ok, qPrintable(m + ": " + r.error));
        QCOMPARE(r.call.hostOnly, hostOnly.contains(m));
    }
    QCOMPARE(knownMethods(CallScope::Meeting).size(), 18);
    QCOMPARE(knownMethods(CallScope::Phone), (QStringList{"hangup", "makeCall", "sendDTMF"}));
}

void TestMeetingCalls::boundsFollowLimits() {
    CallLimits limits;
    limits.maxChatCharacters = 140;
    const QString exact(140, QChar(0x263A));
    QVERIFY(parseCall(CallScope::Meeting, "createChatMessage", {"id", exact}, limits).ok);
    QVERIFY(!parseCall(CallScope::Meeting, "createChatMessage", {"id", exact + "x"}, limits).ok);
    const QString longId(129, QLatin1Char('i'));
    QVERIFY(!parseCall(CallScope::Meeting, "blockClient", {longId}, limits).ok);
}

void TestMeetingCalls::cleanName_data() {
    QTest::addColumn<QString>("in");
    QTest::addColumn<int>("max");
    QTest::addColumn<QString>("out");
    QTest::newRow("plain") << "Ann Lee" << 200 << "Ann Lee";
    QTest::newRow("controls and blanks") << QString::fromUtf8("  Ann\x01\n\tLee\x7f ") << 200 << "AnnLee";
    QTest::newRow("line separators") << QString::fromUtf16(u"A\u2028B\u2029C") << 200 << "ABC";
    QTest::newRow("cut") << "abcdef" << 3 << "abc";
    QTest::newRow("cut keeps pairs whole") << QString::fromUtf16(u"ab\U0001F600") << 3 << "ab";
}

void TestMeetingCalls::cleanName() {
    QFETCH(QString, in);
    QFETCH(int, max);
    QFETCH(QString, out);
    QCOMPARE(service::cleanName(in, max), out);
}

void TestMeetingCalls::secrets() {
    QVERIFY(secretsEqual("2468", "2468"));
    QVERIFY(!secretsEqual("2468", "2469"));
    QVERIFY(!secretsEqual("2468", "24680"));
    QVERIFY(!secretsEqual("", "2468"));
    QVERIFY(secretsEqual("", ""));
    QVERIFY(secretsEqual(QString::fromUtf16(u"\u00e9"), QString::fromUtf16(u"\u00e9")));
}

void TestMeetingCalls::rateLimitRefills() {
    platform::VirtualClock clock;
    RateLimit limit(3, 60); // three at once, then one a second
    QVERIFY(limit.take());
    QVERIFY(limit.take());
    QVERIFY(limit.take());
    QVERIFY(!limit.take());
    clock.advance(999);
    QVERIFY(!limit.take());
    clock.advance(1);
    QVERIFY(limit.take());
    QVERIFY(!limit.take());
    clock.advance(60000); // never more than the burst
    QVERIFY(limit.take());
    QVERIFY(limit.take());
    QVERIFY(limit.take());
    QVERIFY(!limit.take());
}

void TestMeetingCalls::configFields_data() {
    QTest::addColumn<QByteArray>("extra");
    QTest::addColumn<QString>("mentions");
    QTest::newRow("good")
        << QByteArray(
               R"("phone": {"directory": "/tel", "meeting": "/a"}, "media": {"chatMaxCharacters": 140})")
        << "";
    QTest::newRow("phone meeting unknown")
        << QByteArray(R"("phone": {"meeting": "/nope"})") << "phone.meeting";
    QTest::newRow("phone directory") << QByteArray(R"("phone": {"directory": "tel"})") << "phone.directory";
    QTest::newRow("meeting under phone")
        << QByteArray(R"("phone": {"directory": "/a/b"})") << "phone application's path";
    QTest::newRow("chat size") << QByteArray(R"("media": {"chatMaxCharacters": 0})")
                               << "media.chatMaxCharacters";
    QTest::newRow("chat rate") << QByteArray(R"("media": {"chatPerMinute": "lots"})")
                               << "media.chatPerMinute";
}

void TestMeetingCalls::configFields() {
    QFETCH(QByteArray, extra);
    QFETCH(QString, mentions);
    const QByteArray json =
        R"({"admin": {"token": "0123456789abcdef"}, )" + extra +
        R"(, "meetings": [{"directory": "/a", "lookups": [{"id": "1"}], "moderatorPin": "9",
                               "grantPresenter": true, "presenter": {"pointerIntervalMs": 0}},
                              {"directory": "/a/b/c", "lookups": [{"id": "2"}], "moderatorPin": "9"}]})";
    QStringList errors;
    const auto config = ServiceConfig::parse(json, QDir::tempPath(), &errors);
    if (mentions.isEmpty()) {
        QVERIFY2(config, qPrintable(errors.join('\n')));
        QCOMPARE(config->phoneDirectory, QStringLiteral("/tel"));
        QCOMPARE(config->phoneMeeting, QStringLiteral("/a"));
        QCOMPARE(config->chatMaxCharacters, 140);
        QVERIFY(config->meetings[0].grantPresenter);
        QCOMPARE(config->meetings[0].pointerIntervalMs, 0);
        QVERIFY(!config->meetings[1].grantPresenter);
    } else {
        QVERIFY(!config);
        QVERIFY2(errors.join('\n').contains(mentions), qPrintable(errors.join('\n')));
    }
}

QTEST_GUILESS_MAIN(TestMeetingCalls)
#include "tst_meeting_calls.moc"
