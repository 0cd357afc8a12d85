#include "enum/ParameterEnum.h"
#include "utilities/ParametersManager.h"

#include <QtTest>

#include <cmath>
#include <limits>

namespace {
const double NaN = std::numeric_limits<double>::quiet_NaN();
const double Inf = std::numeric_limits<double>::infinity();
using Set = QHash<QString, QVariant>;

// Marks an entry stored without a value (an item that had no "=").
const QVariant Absent;
} // namespace

Q_DECLARE_METATYPE(ParameterEnum::Key)
Q_DECLARE_METATYPE(std::optional<QStringList>)

class TestParameters : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();

    void keysInOrder_data();
    void keysInOrder();

    void queryString_data();
    void queryString();
    void queryArraySkipsEmptyAndCutsAtSecondEquals();
    void mergeOverKeepsUnmentionedKeys();
    void hostileInputIsParsedWithoutLoss();

    void getBoolean_data();
    void getBoolean();
    void getString_data();
    void getString();
    void getNumber_data();
    void getNumber();
    void getArray_data();
    void getArray();
    void readersNeverChangeTheSet();
    void toNumberOfServerValues_data();
    void toNumberOfServerValues();
};

void TestParameters::initTestCase() {
    // A desktop build has no launch parameters: the set starts empty at its first use.
    QVERIFY(ParametersManager::getStartupParams().isEmpty());
    QVERIFY(ParametersManager::params().isEmpty());
}

void TestParameters::init() {
    ParametersManager::resetForTests();
}

void TestParameters::keysInOrder_data() {
    QTest::addColumn<ParameterEnum::Key>("key");
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("text");
    QTest::newRow("disableConnection")
        << ParameterEnum::disableConnection << 0 << QStringLiteral("disableConnection");
    QTest::newRow("userPin") << ParameterEnum::userPin << 1 << QStringLiteral("userPin");
    QTest::newRow("hostId") << ParameterEnum::hostId << 2 << QStringLiteral("hostId");
    QTest::newRow("moderatorPin") << ParameterEnum::moderatorPin << 3 << QStringLiteral("moderatorPin");
    QTest::newRow("connectionFailureRedirectUrl")
        << ParameterEnum::connectionFailureRedirectUrl << 4 << QStringLiteral("connectionFailureRedirectUrl");
    QTest::newRow("hideWhiteBarForNonHost")
        << ParameterEnum::hideWhiteBarForNonHost << 5 << QStringLiteral("hideWhiteBarForNonHost");
    QTest::newRow("webcamStream") << ParameterEnum::webcamStream << 6 << QStringLiteral("webcamStream");
    QTest::newRow("endMeetingRedirect")
        << ParameterEnum::endMeetingRedirect << 7 << QStringLiteral("endMeetingRedirect");
    QTest::newRow("webcamQuality") << ParameterEnum::webcamQuality << 8 << QStringLiteral("webcamQuality");
    QTest::newRow("webcamBandwidth") << ParameterEnum::webcamBandwidth << 9
                                     << QStringLiteral("webcamBandwidth");
    QTest::newRow("webcamFPS") << ParameterEnum::webcamFPS << 10 << QStringLiteral("webcamFPS");
    QTest::newRow("webcamHeight") << ParameterEnum::webcamHeight << 11 << QStringLiteral("webcamHeight");
    QTest::newRow("webcamWidth") << ParameterEnum::webcamWidth << 12 << QStringLiteral("webcamWidth");
    QTest::newRow("audioStream") << ParameterEnum::audioStream << 13 << QStringLiteral("audioStream");
    QTest::newRow("desktopStream") << ParameterEnum::desktopStream << 14 << QStringLiteral("desktopStream");
    QTest::newRow("desktopStreamBufferTime")
        << ParameterEnum::desktopStreamBufferTime << 15 << QStringLiteral("desktopStreamBufferTime");
    QTest::newRow("conferenceAudioBufferTime")
        << ParameterEnum::conferenceAudioBufferTime << 16 << QStringLiteral("conferenceAudioBufferTime");
    QTest::newRow("directory") << ParameterEnum::directory << 17 << QStringLiteral("directory");
    QTest::newRow("meetingHostPhotoURL")
        << ParameterEnum::meetingHostPhotoURL << 18 << QStringLiteral("meetingHostPhotoURL");
    QTest::newRow("meetingHostName") << ParameterEnum::meetingHostName << 19
                                     << QStringLiteral("meetingHostName");
    QTest::newRow("meetingHostTitle")
        << ParameterEnum::meetingHostTitle << 20 << QStringLiteral("meetingHostTitle");
    QTest::newRow("meetingName") << ParameterEnum::meetingName << 21 << QStringLiteral("meetingName");
    QTest::newRow("meetingInfo") << ParameterEnum::meetingInfo << 22 << QStringLiteral("meetingInfo");
    QTest::newRow("meetingTopic") << ParameterEnum::meetingTopic << 23 << QStringLiteral("meetingTopic");
    QTest::newRow("meetingNumber") << ParameterEnum::meetingNumber << 24 << QStringLiteral("meetingNumber");
    QTest::newRow("meetingID") << ParameterEnum::meetingID << 25 << QStringLiteral("meetingID");
    QTest::newRow("meetingLookupID") << ParameterEnum::meetingLookupID << 26
                                     << QStringLiteral("meetingLookupID");
    QTest::newRow("signupUrl") << ParameterEnum::signupUrl << 27 << QStringLiteral("signupUrl");
    QTest::newRow("askQuestionButtonVisible")
        << ParameterEnum::askQuestionButtonVisible << 28 << QStringLiteral("askQuestionButtonVisible");
    QTest::newRow("hideExtraParticipantInfo")
        << ParameterEnum::hideExtraParticipantInfo << 29 << QStringLiteral("hideExtraParticipantInfo");
    QTest::newRow("canMinimizeBoxes")
        << ParameterEnum::canMinimizeBoxes << 30 << QStringLiteral("canMinimizeBoxes");
    QTest::newRow("webcamStreamBufferTime")
        << ParameterEnum::webcamStreamBufferTime << 31 << QStringLiteral("webcamStreamBufferTime");
    QTest::newRow("skypeButtonVisible")
        << ParameterEnum::skypeButtonVisible << 32 << QStringLiteral("skypeButtonVisible");
    QTest::newRow("voipAccount") << ParameterEnum::voipAccount << 33 << QStringLiteral("voipAccount");
    QTest::newRow("voipBuffer") << ParameterEnum::voipBuffer << 34 << QStringLiteral("voipBuffer");
    QTest::newRow("voipEchopath") << ParameterEnum::voipEchopath << 35 << QStringLiteral("voipEchopath");
    QTest::newRow("meetingClientLogo")
        << ParameterEnum::meetingClientLogo << 36 << QStringLiteral("meetingClientLogo");
    QTest::newRow("voipConnectionURL")
        << ParameterEnum::voipConnectionURL << 37 << QStringLiteral("voipConnectionURL");
    QTest::newRow("attendeeName") << ParameterEnum::attendeeName << 38 << QStringLiteral("attendeeName");
    QTest::newRow("conferenceShowMicOption")
        << ParameterEnum::conferenceShowMicOption << 39 << QStringLiteral("conferenceShowMicOption");
    QTest::newRow("conferenceShowDialInOption")
        << ParameterEnum::conferenceShowDialInOption << 40 << QStringLiteral("conferenceShowDialInOption");
    QTest::newRow("conferenceShowListenOption")
        << ParameterEnum::conferenceShowListenOption << 41 << QStringLiteral("conferenceShowListenOption");
    QTest::newRow("conferenceShowOverlay")
        << ParameterEnum::conferenceShowOverlay << 42 << QStringLiteral("conferenceShowOverlay");
    QTest::newRow("meetingHostLogoURL")
        << ParameterEnum::meetingHostLogoURL << 43 << QStringLiteral("meetingHostLogoURL");
    QTest::newRow("chatEnabled") << ParameterEnum::chatEnabled << 44 << QStringLiteral("chatEnabled");
    QTest::newRow("participantListVisible")
        << ParameterEnum::participantListVisible << 45 << QStringLiteral("participantListVisible");
    QTest::newRow("webcamAudioVisible")
        << ParameterEnum::webcamAudioVisible << 46 << QStringLiteral("webcamAudioVisible");
    QTest::newRow("rtmpUrl") << ParameterEnum::rtmpUrl << 47 << QStringLiteral("rtmpUrl");
    QTest::newRow("meetingMode") << ParameterEnum::meetingMode << 48 << QStringLiteral("meetingMode");
    QTest::newRow("signInURL") << ParameterEnum::signInURL << 49 << QStringLiteral("signInURL");
    QTest::newRow("dialInNumber") << ParameterEnum::dialInNumber << 50 << QStringLiteral("dialInNumber");
    QTest::newRow("skypeUser") << ParameterEnum::skypeUser << 51 << QStringLiteral("skypeUser");
    QTest::newRow("meetingDate") << ParameterEnum::meetingDate << 52 << QStringLiteral("meetingDate");
    QTest::newRow("dialInPin") << ParameterEnum::dialInPin << 53 << QStringLiteral("dialInPin");
    QTest::newRow("attendeeEmail") << ParameterEnum::attendeeEmail << 54 << QStringLiteral("attendeeEmail");
    QTest::newRow("shareInstructionsImage")
        << ParameterEnum::shareInstructionsImage << 55 << QStringLiteral("shareInstructionsImage");
    QTest::newRow("linkUrl") << ParameterEnum::linkUrl << 56 << QStringLiteral("linkUrl");
    QTest::newRow("linkText") << ParameterEnum::linkText << 57 << QStringLiteral("linkText");
    QTest::newRow("hostEndURL") << ParameterEnum::hostEndURL << 58 << QStringLiteral("hostEndURL");
    QTest::newRow("canRecord") << ParameterEnum::canRecord << 59 << QStringLiteral("canRecord");
    QTest::newRow("screenShareUrl") << ParameterEnum::screenShareUrl << 60
                                    << QStringLiteral("screenShareUrl");
    QTest::newRow("pvConference") << ParameterEnum::pvConference << 61 << QStringLiteral("pvConference");
    QTest::newRow("roomFullURL") << ParameterEnum::roomFullURL << 62 << QStringLiteral("roomFullURL");
    QTest::newRow("hotLabel") << ParameterEnum::hotLabel << 63 << QStringLiteral("hotLabel");
    QTest::newRow("coldLabel") << ParameterEnum::coldLabel << 64 << QStringLiteral("coldLabel");
    QTest::newRow("protocols") << ParameterEnum::protocols << 65 << QStringLiteral("protocols");
    QTest::newRow("ports") << ParameterEnum::ports << 66 << QStringLiteral("ports");
    QTest::newRow("connectionDelays")
        << ParameterEnum::connectionDelays << 67 << QStringLiteral("connectionDelays");
    QTest::newRow("voteSendVal") << ParameterEnum::voteSendVal << 68 << QStringLiteral("voteSendVal");
    QTest::newRow("showAudioListenButton")
        << ParameterEnum::showAudioListenButton << 69 << QStringLiteral("showAudioListenButton");
    QTest::newRow("debugMode") << ParameterEnum::debugMode << 70 << QStringLiteral("debugMode");
    QTest::newRow("enableChatLinks") << ParameterEnum::enableChatLinks << 71
                                     << QStringLiteral("enableChatLinks");
}

void TestParameters::keysInOrder() {
    QFETCH(ParameterEnum::Key, key);
    QFETCH(int, index);
    QFETCH(QString, text);
    QCOMPARE(ParameterEnum::count(), 72);
    QCOMPARE(ParameterEnum::all().size(), 72);
    QCOMPARE(static_cast<int>(key), index);
    QCOMPARE(ParameterEnum::all().at(index), key);
    QCOMPARE(ParameterEnum::getName(key), text);
}

void TestParameters::queryString_data() {
    QTest::addColumn<QString>("input");
    QTest::addColumn<Set>("expected");

    QTest::newRow("invocation link") << "parlivo:attendeeName=Ann%20Lee&meetingLookupID=X1"
                                     << Set{{"attendeeName", "Ann Lee"}, {"meetingLookupID", "X1"}};
    QTest::newRow("empty items skipped") << "a=1&&b=2&" << Set{{"a", "1"}, {"b", "2"}};
    QTest::newRow("only separators") << "&&&" << Set{};
    QTest::newRow("empty text") << "" << Set{};
    QTest::newRow("scheme only") << "parlivo:" << Set{};
    QTest::newRow("value cut at second =") << "a=x=y" << Set{{"a", "x"}};
    QTest::newRow("a=b=c") << "a=b=c" << Set{{"a", "b"}};
    QTest::newRow("empty value") << "a=" << Set{{"a", ""}};
    QTest::newRow("empty key") << "=v" << Set{{"", "v"}};
    QTest::newRow("item without =") << "flag&a=1" << Set{{"flag", Absent}, {"a", "1"}};
    QTest::newRow("later item wins") << "a=1&b=2&a=3" << Set{{"a", "3"}, {"b", "2"}};
    QTest::newRow("keys case-sensitive") << "A=1&a=2" << Set{{"A", "1"}, {"a", "2"}};
    QTest::newRow("keys not decoded") << "a%20b=1" << Set{{"a%20b", "1"}};
    QTest::newRow("nothing trimmed") << " k = v " << Set{{" k ", " v "}};
    QTest::newRow("plus kept") << "n=a+b" << Set{{"n", "a+b"}};
    QTest::newRow("utf-8 escapes not combined")
        << "n=%C3%A9" << Set{{"n", QString(QChar(0xC3)) + QChar(0xA9)}};
    QTest::newRow("lower-case hex") << "n=%c3%a9" << Set{{"n", QString(QChar(0xC3)) + QChar(0xA9)}};
    QTest::newRow("%u unit") << "n=%u00e9%u20AC" << Set{{"n", QStringLiteral("\u00e9\u20ac")}};
    QTest::newRow("%u surrogates") << "n=%uD83D%uDE00" << Set{{"n", QStringLiteral("\U0001F600")}};
    QTest::newRow("%00") << "n=a%00b" << Set{{"n", QString(QChar(u'a')) + QChar(0) + QChar(u'b')}};
    QTest::newRow("encoded & and =") << "n=%26x%3Dy" << Set{{"n", "&x=y"}};
    QTest::newRow("lone %") << "n=%" << Set{{"n", "%"}};
    QTest::newRow("trailing %") << "n=100%" << Set{{"n", "100%"}};
    QTest::newRow("one hex digit") << "n=%4" << Set{{"n", "%4"}};
    QTest::newRow("non-hex digits") << "n=%G1%1G" << Set{{"n", "%G1%1G"}};
    QTest::newRow("short %u") << "n=%u12" << Set{{"n", "%u12"}};
    QTest::newRow("%u bad digit") << "n=%u12G4" << Set{{"n", "%u12G4"}};
    QTest::newRow("%u at end") << "n=%41%u" << Set{{"n", "A%u"}};
    QTest::newRow("%% then escape") << "n=%%41" << Set{{"n", "%A"}};
    QTest::newRow("%U is not %u") << "n=%U0041" << Set{{"n", "%U0041"}};
    QTest::newRow("escape then text") << "n=%u0041x%41" << Set{{"n", "AxA"}};
    QTest::newRow("scheme removed where it stands") << "a=1&parlivo:b=2" << Set{{"a", "1"}, {"b", "2"}};
    QTest::newRow("only first scheme removed") << "x=parlivo:parlivo:" << Set{{"x", "parlivo:"}};
    QTest::newRow("rest of url kept") << "parlivo://join?a=1" << Set{{"//join?a", "1"}};
    QTest::newRow("scheme is case-sensitive") << "Parlivo:a=1" << Set{{"Parlivo:a", "1"}};
}

void TestParameters::queryString() {
    QFETCH(QString, input);
    QFETCH(Set, expected);
    ParametersManager::setParamsFromQueryString(input);
    const Set& actual = ParametersManager::params();
    QCOMPARE(actual.size(), expected.size());
    for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
        QVERIFY2(actual.contains(it.key()), qPrintable(it.key()));
        const QVariant value = actual.value(it.key());
        QCOMPARE(value.isValid(), it.value().isValid());
        if (it.value().isValid()) {
            QCOMPARE(value.typeId(), QMetaType::QString);
            QCOMPARE(value.toString(), it.value().toString());
        }
    }
}

void TestParameters::queryArraySkipsEmptyAndCutsAtSecondEquals() {
    ParametersManager::setParamsFromQueryArray({"a=1", "", "b=x=y", "c", "d=%41"});
    const Set expected{{"a", "1"}, {"b", "x"}, {"c", Absent}, {"d", "A"}};
    QCOMPARE(ParametersManager::params(), expected);
}

void TestParameters::mergeOverKeepsUnmentionedKeys() {
    ParametersManager::setParamsFromQueryString("a=1&b=1");
    ParametersManager::params().insert("attendeeName", "Bo"); // a direct write, as the login screen does
    ParametersManager::setParamsFromQueryString("a=2");
    QCOMPARE(ParametersManager::params(), (Set{{"a", "2"}, {"b", "1"}, {"attendeeName", "Bo"}}));

    // A second meeting's settings merge over the first; nothing is ever removed.
    ParametersManager::setParamsFromQueryString("parlivo:rtmpUrl=two.example&attendeeName=");
    QCOMPARE(ParametersManager::params(),
             (Set{{"a", "2"}, {"b", "1"}, {"attendeeName", ""}, {"rtmpUrl", "two.example"}}));
    QCOMPARE(ParametersManager::getString(ParameterEnum::attendeeName, "none"), QStringLiteral("none"));
}

void TestParameters::hostileInputIsParsedWithoutLoss() {
    // Long runs of escape starts, separators and lone surrogates: every item still lands whole.
    QString value;
    for (int i = 0; i < 20000; ++i)
        value += QStringLiteral("%u%%uD8%u");
    value += QChar(0xD800);
    ParametersManager::setParamsFromQueryString(QStringLiteral("k=") + value + QStringLiteral("&&&&x=%41"));
    QCOMPARE(ParametersManager::params().value("k").toString(), value);
    QCOMPARE(ParametersManager::params().value("x").toString(), QStringLiteral("A"));
}

// The reader tables give the stored entry as a query item for the key under test ("" = no entry).

void TestParameters::getBoolean_data() {
    QTest::addColumn<QString>("item");
    QTest::addColumn<bool>("expected");
    QTest::newRow("missing") << "" << false;
    QTest::newRow("no value") << "debugMode" << false;
    QTest::newRow("empty") << "debugMode=" << false;
    QTest::newRow("false") << "debugMode=false" << false;
    QTest::newRow("true") << "debugMode=true" << true;
    QTest::newRow("0") << "debugMode=0" << true;
    QTest::newRow("no") << "debugMode=no" << true;
    QTest::newRow("FALSE") << "debugMode=FALSE" << true;
    QTest::newRow("False") << "debugMode=False" << true;
    QTest::newRow("yes") << "debugMode=yes" << true;
    QTest::newRow("blank then false") << "debugMode=%20false" << true;
    QTest::newRow("single blank") << "debugMode=%20" << true;
}

void TestParameters::getBoolean() {
    QFETCH(QString, item);
    QFETCH(bool, expected);
    ParametersManager::setParamsFromQueryString(item);
    QCOMPARE(ParametersManager::getBoolean(ParameterEnum::debugMode), expected);
}

void TestParameters::getString_data() {
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("defaultValue");
    QTest::addColumn<QString>("expected");
    QTest::newRow("missing, reader default") << "" << QString() << "";
    QTest::newRow("missing") << ""
                             << "Meeting name Not found"
                             << "Meeting name Not found";
    QTest::newRow("no value") << "meetingName"
                              << "dflt"
                              << "dflt";
    QTest::newRow("empty reads as default") << "meetingName="
                                            << "dflt"
                                            << "dflt";
    QTest::newRow("value") << "meetingName=Weekly"
                           << "dflt"
                           << "Weekly";
    QTest::newRow("blank is a value") << "meetingName=%20"
                                      << "dflt"
                                      << " ";
    QTest::newRow("decoded") << "meetingName=A%26B"
                             << "dflt"
                             << "A&B";
    QTest::newRow("false is text") << "meetingName=false"
                                   << "dflt"
                                   << "false";
}

void TestParameters::getString() {
    QFETCH(QString, item);
    QFETCH(QString, defaultValue);
    QFETCH(QString, expected);
    ParametersManager::setParamsFromQueryString(item);
    const QString actual = defaultValue.isNull()
                               ? ParametersManager::getString(ParameterEnum::meetingName)
                               : ParametersManager::getString(ParameterEnum::meetingName, defaultValue);
    QCOMPARE(actual, expected);
}

void TestParameters::getNumber_data() {
    QTest::addColumn<QString>("value"); // stored under webcamQuality; a null text means no entry
    QTest::addColumn<double>("defaultValue");
    QTest::addColumn<double>("expected");
    const double d = -7;

    QTest::newRow("missing") << QString() << d << d;
    QTest::newRow("missing, NaN default") << QString() << NaN << NaN;
    QTest::newRow("empty is 0") << "" << d << 0.0;
    QTest::newRow("blanks are 0") << "%20%09%0A" << d << 0.0;
    QTest::newRow("surrounding blanks") << "%2015%20" << d << 15.0;
    QTest::newRow("tab newline") << "%097%0A" << d << 7.0;
    QTest::newRow("no-break space") << "%A08" << d << 8.0;
    QTest::newRow("integer") << "80" << d << 80.0;
    QTest::newRow("leading zeros") << "0010" << d << 10.0;
    QTest::newRow("negative fraction") << "-1.5" << d << -1.5;
    QTest::newRow("plus sign") << "+2" << d << 2.0;
    QTest::newRow("fraction only") << ".5" << d << 0.5;
    QTest::newRow("trailing point") << "5." << d << 5.0;
    QTest::newRow("exponent") << "1e3" << d << 1000.0;
    QTest::newRow("upper exponent") << "1E3" << d << 1000.0;
    QTest::newRow("signed exponent") << "2.5e-1" << d << 0.25;
    QTest::newRow("plus exponent") << "1e%2B2" << d << 100.0;
    QTest::newRow("huge") << "1e400" << d << Inf;
    QTest::newRow("tiny") << "1e-400" << d << 0.0;
    QTest::newRow("Infinity") << "Infinity" << d << Inf;
    QTest::newRow("+Infinity") << "%2BInfinity" << d << Inf;
    QTest::newRow("-Infinity") << "-Infinity" << d << -Inf;
    QTest::newRow("hex") << "0x10" << d << 16.0;
    QTest::newRow("hex mixed case digits") << "0xfF" << d << 255.0;
    QTest::newRow("hex with blanks") << "%200x1F%20" << d << 31.0;
    QTest::newRow("5s") << "5s" << d << d;
    QTest::newRow("12px") << "12px" << d << d;
    QTest::newRow("inner blank") << "1%202" << d << d;
    QTest::newRow("comma") << "1,5" << d << d;
    QTest::newRow("lone point") << "." << d << d;
    QTest::newRow("lone sign") << "-" << d << d;
    QTest::newRow("exponent without digits") << "1e" << d << d;
    QTest::newRow("exponent only") << "e3" << d << d;
    QTest::newRow("two points") << "1.2.3" << d << d;
    QTest::newRow("infinity lower case") << "infinity" << d << d;
    QTest::newRow("inf") << "inf" << d << d;
    QTest::newRow("NaN text") << "NaN" << d << d;
    QTest::newRow("0x alone") << "0x" << d << d;
    QTest::newRow("bad hex digit") << "0x1G" << d << d;
    QTest::newRow("signed hex") << "-0x10" << d << d;
    QTest::newRow("upper-case X") << "0X10" << d << d;
    QTest::newRow("hex fraction") << "0x1.8" << d << d;
    QTest::newRow("binary form") << "0b11" << d << d;
    QTest::newRow("NaN default on junk") << "abc" << NaN << NaN;
}

void TestParameters::getNumber() {
    QFETCH(QString, value);
    QFETCH(double, defaultValue);
    QFETCH(double, expected);
    if (!value.isNull())
        ParametersManager::setParamsFromQueryString(QStringLiteral("webcamQuality=") + value);
    const double actual = ParametersManager::getNumber(ParameterEnum::webcamQuality, defaultValue);
    if (std::isnan(expected))
        QVERIFY2(std::isnan(actual), qPrintable(QString::number(actual)));
    else
        QCOMPARE(actual, expected);
}

void TestParameters::getArray_data() {
    QTest::addColumn<QString>("item");
    QTest::addColumn<std::optional<QStringList>>("defaultValue");
    QTest::addColumn<QString>("separator");
    QTest::addColumn<std::optional<QStringList>>("expected");
    using L = std::optional<QStringList>;
    const L none;

    QTest::newRow("three ports") << "ports=1935,80,80" << none << "," << L{{"1935", "80", "80"}};
    QTest::newRow("protocols in order")
        << "ports=rtmp,rtmpt,rtmpt" << none << "," << L{{"rtmp", "rtmpt", "rtmpt"}};
    QTest::newRow("empty piece kept") << "ports=a,,b" << none << "," << L{{"a", "", "b"}};
    QTest::newRow("only separator") << "ports=," << none << "," << L{{"", ""}};
    QTest::newRow("nothing trimmed") << "ports=%20a%20,%20b" << none << "," << L{{" a ", " b"}};
    QTest::newRow("single") << "ports=x" << none << "," << L{{"x"}};
    QTest::newRow("missing gives none") << "" << none << "," << none;
    QTest::newRow("missing gives default") << "" << L{{"d"}} << "," << L{{"d"}};
    QTest::newRow("empty gives default") << "ports=" << L{{"d"}} << "," << L{{"d"}};
    QTest::newRow("no value gives default") << "ports" << L{{"d"}} << "," << L{{"d"}};
    QTest::newRow("other separator") << "ports=a;b,c" << none << ";" << L{{"a", "b,c"}};
    QTest::newRow("long separator") << "ports=a::b:c" << none << "::" << L{{"a", "b:c"}};
    QTest::newRow("empty separator splits characters") << "ports=abc" << none << "" << L{{"a", "b", "c"}};
}

void TestParameters::getArray() {
    QFETCH(QString, item);
    QFETCH(std::optional<QStringList>, defaultValue);
    QFETCH(QString, separator);
    QFETCH(std::optional<QStringList>, expected);
    ParametersManager::setParamsFromQueryString(item);
    const auto actual = ParametersManager::getArray(ParameterEnum::ports, defaultValue, separator);
    QCOMPARE(actual.has_value(), expected.has_value());
    if (expected) QCOMPARE(*actual, *expected);
}

void TestParameters::readersNeverChangeTheSet() {
    ParametersManager::setParamsFromQueryString("flag&rtmpUrl=");
    const Set before = ParametersManager::params();
    for (const auto key : ParameterEnum::all()) {
        ParametersManager::getBoolean(key);
        ParametersManager::getString(key, "d");
        ParametersManager::getNumber(key, 1);
        ParametersManager::getArray(key);
    }
    QCOMPARE(ParametersManager::params(), before);
}

void TestParameters::toNumberOfServerValues_data() {
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<double>("expected");
    QTest::newRow("missing") << QVariant() << NaN;
    QTest::newRow("null") << QVariant::fromValue(nullptr) << 0.0;
    QTest::newRow("int") << QVariant(640) << 640.0;
    QTest::newRow("double") << QVariant(0.25) << 0.25;
    QTest::newRow("int64") << QVariant(qint64(1) << 40) << 1099511627776.0;
    QTest::newRow("true") << QVariant(true) << 1.0;
    QTest::newRow("false") << QVariant(false) << 0.0;
    QTest::newRow("text") << QVariant(" 480 ") << 480.0;
    QTest::newRow("junk text") << QVariant("480px") << NaN;
    QTest::newRow("empty text") << QVariant("") << 0.0;
    QTest::newRow("object") << QVariant(QVariantMap{{"width", 1}}) << NaN;
}

void TestParameters::toNumberOfServerValues() {
    QFETCH(QVariant, value);
    QFETCH(double, expected);
    const double actual = ParametersManager::toNumber(value);
    if (std::isnan(expected))
        QVERIFY2(std::isnan(actual), qPrintable(QString::number(actual)));
    else
        QCOMPARE(actual, expected);
}

QTEST_GUILESS_MAIN(TestParameters)
#include "tst_parameters.moc"
