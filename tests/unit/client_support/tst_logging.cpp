#include "model/domain/Meeting.h"
#include "platform/HttpClient.h"
#include "platform/Settings.h"
#include "platform/VirtualClock.h"
#include "utilities/Debug.h"
#include "utilities/ParametersManager.h"
#include "utilities/logging/SimpleLogger.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrlQuery>
#include <QtTest>

// Callers with names of their own in the program's symbol table, standing in for the client's classes.
class FakeMeeting {
public:
    explicit FakeMeeting(QVariant value) : value_(std::move(value)) {}
    void initNetConnection();
    void tryConnection();
    void logLocally();
    void recurse(int depth);
    // Logs from lambdas that the event loop runs later, as connections to signals and timers do.
    void scheduleLog();
    void scheduleLocalLog();
    void scheduleNestedLog();

private:
    QVariant value_;
};

void FakeMeeting::initNetConnection() {
    tryConnection();
}
void FakeMeeting::tryConnection() {
    SimpleLogger::log(value_);
}
void FakeMeeting::logLocally() {
    SimpleLogger::_log(value_);
}
void FakeMeeting::scheduleLog() {
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [value = value_] { SimpleLogger::log(value); }, Qt::QueuedConnection);
}
void FakeMeeting::scheduleLocalLog() {
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [value = value_] { SimpleLogger::_log(value); }, Qt::QueuedConnection);
}
void FakeMeeting::scheduleNestedLog() {
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [value = value_] {
            auto inner = [&value] { SimpleLogger::_log(value); };
            inner();
        },
        Qt::QueuedConnection);
}
void FakeMeeting::recurse(int depth) {
    if (depth > 0) {
        recurse(depth - 1);
        return;
    }
    SimpleLogger::_log(value_);
}

namespace {

// Records the query of every GET it receives and answers 200.
class LogSite {
public:
    LogSite() {
        QObject::connect(&server_, &QTcpServer::pendingConnectionAvailable, &server_, [this] {
            while (QTcpSocket* s = server_.nextPendingConnection()) {
                QObject::connect(s, &QTcpSocket::readyRead, s, [this, s] {
                    buffers_[s] += s->readAll();
                    const QByteArray& b = buffers_[s];
                    if (!b.contains("\r\n\r\n")) return;
                    const QByteArray target = b.left(b.indexOf("\r\n")).split(' ').value(1);
                    targets << target;
                    s->write("HTTP/1.1 200 OK\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
                    s->disconnectFromHost();
                });
            }
        });
        server_.listen(QHostAddress::LocalHost, 0);
    }
    QString url() const { return QStringLiteral("http://127.0.0.1:%1").arg(server_.serverPort()); }
    // Field values of the n-th report, decoded.
    QHash<QString, QString> fields(int n) const {
        QHash<QString, QString> out;
        const QByteArray query = targets.value(n).mid(targets.value(n).indexOf('?') + 1);
        for (const QByteArray& item : query.split('&')) {
            const qsizetype eq = item.indexOf('=');
            out.insert(QString::fromUtf8(QByteArray::fromPercentEncoding(item.left(eq))),
                       QString::fromUtf8(QByteArray::fromPercentEncoding(item.mid(eq + 1))));
        }
        return out;
    }
    QByteArray path(int n) const { return targets.value(n).left(targets.value(n).indexOf('?')); }
    QList<QByteArray> targets;

private:
    QTcpServer server_;
    QHash<QTcpSocket*, QByteArray> buffers_;
};

QObject* plainObject() {
    static QObject object;
    return &object;
}

// What Qt's own JSON route gives for a value: the text a log line has always carried.
QString qtJsonText(const QVariant& value) {
    const QByteArray wrapped =
        QJsonDocument(QJsonArray{QJsonValue::fromVariant(value)}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(wrapped.mid(1, wrapped.size() - 2));
}

// A nested value of the kinds log lines carry, with texts of awkward characters.
QVariant randomValue(QRandomGenerator& rng, int depth) {
    static const QList<QChar> awkward{u'"',        u'\\',       u'/',          u'\n',        u'\t',
                                      u'\b',       u'\f',       u'\r',         QChar(0x01),  QChar(0x1f),
                                      QChar(0x7f), QChar(0xe9), QChar(0x20ac), QChar(0xfffd)};
    auto text = [&] {
        QString t;
        const int n = int(rng.bounded(12));
        for (int i = 0; i < n; ++i)
            t += rng.bounded(3) == 0 ? awkward[rng.bounded(int(awkward.size()))]
                                     : QChar(u'a' + rng.bounded(26));
        if (rng.bounded(8) == 0) t += QString::fromUtf8("\xf0\x9f\x98\x80"); // a surrogate pair
        return t;
    };
    const int kind = int(rng.bounded(depth > 3 ? 7 : 10));
    switch (kind) {
    case 0:
        return text();
    case 1:
        return int(rng.bounded(2000000)) - 1000000;
    case 2:
        return qlonglong(rng.generate64());
    case 3:
        return (rng.generateDouble() - 0.5) * std::pow(10.0, int(rng.bounded(40)) - 20);
    case 4:
        return double(qint64(rng.generate64() >> rng.bounded(64)));
    case 5:
        return rng.bounded(2) == 1;
    case 6:
        return QVariant();
    case 7: {
        QVariantList list;
        for (int i = int(rng.bounded(5)); i > 0; --i)
            list << randomValue(rng, depth + 1);
        return list;
    }
    case 8: {
        QVariantMap map;
        for (int i = int(rng.bounded(5)); i > 0; --i) {
            QString key;
            for (int k = int(rng.bounded(6)); k >= 0; --k)
                key += QChar(u' ' + rng.bounded(95)); // printable ASCII, quotes and backslashes too
            map.insert(key, randomValue(rng, depth + 1));
        }
        return map;
    }
    default:
        return QStringList{text(), text()};
    }
}

} // namespace

class TestLogging : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void callStackAvailableWhereTheBuildProvidesIt();
    void callerNames_data();
    void callerNames();
    void callerNamesInLambdas_data();
    void callerNamesInLambdas();
    void frameNames_data();
    void frameNames();
    void eventText_data();
    void eventText();
    void eventTextIsQtsJson_data();
    void eventTextIsQtsJson();
    void eventTextIsQtsJsonForRandomValues();
    void timestampForm_data();
    void timestampForm();
    void consoleLineIsBracketedTimestampThenLine();
    void keptLinesAreTheNewest();
    void debugModeReportsEachLine();
    void withoutDebugModeNothingIsSent_data();
    void withoutDebugModeNothingIsSent();
    void logSiteChosenByServiceDomain_data();
    void logSiteChosenByServiceDomain();
    void settingsReadOnceAtFirstUse();
    void linesBeforeAnyMeetingStayLocal();
    void firstMeetingDecidesDebugMode_data();
    void firstMeetingDecidesDebugMode();
    void pinsNeverInALine_data();
    void pinsNeverInALine();
    void pinsNeverInAReport();
};

void TestLogging::init() {
    ParametersManager::resetForTests();
    SimpleLogger::resetForTests();
    Debug::overrideCallStackForTests(std::nullopt);
    platform::Settings::instance().resetToDefaults();
}

void TestLogging::cleanup() {
    Debug::overrideCallStackForTests(std::nullopt);
}

void TestLogging::callStackAvailableWhereTheBuildProvidesIt() {
    QCOMPARE(Debug::hasCallStack(), bool(PARLIVO_EXPECT_CALL_STACK));
}

void TestLogging::callerNames_data() {
    QTest::addColumn<QString>("route");
    QTest::addColumn<bool>("debugMode");
    QTest::addColumn<QString>("line");
    QTest::newRow("log in debug mode")
        << "log" << true << "FakeMeeting.tryConnection => FakeMeeting.initNetConnection: x";
    QTest::newRow("log without debug mode goes through _log")
        << "log" << false << "SimpleLogger.log => FakeMeeting.tryConnection: x";
    QTest::newRow("_log") << "_log" << false << "FakeMeeting.logLocally => TestLogging.callerNames: x";
    QTest::newRow("same name twice") << "recurse" << false << "-0-: x";
}

void TestLogging::callerNames() {
    QFETCH(QString, route);
    QFETCH(bool, debugMode);
    QFETCH(QString, line);
    if (!Debug::hasCallStack()) QSKIP("this build has no call-stack information");
    LogSite site;
    platform::Settings::instance().setValue(platform::Settings::LogSiteSecondaryUrl, site.url());
    if (debugMode) ParametersManager::params().insert("debugMode", "true");
    SimpleLogger::getInstance(); // the meeting has started
    FakeMeeting meeting(QStringLiteral("x"));
    QTest::ignoreMessage(QtInfoMsg, QRegularExpression("\\]" + QRegularExpression::escape(line) + "$"));
    if (route == "log")
        meeting.initNetConnection();
    else if (route == "_log")
        meeting.logLocally();
    else
        meeting.recurse(2);
    QCOMPARE(SimpleLogger::messages, QStringList{line});
}

void TestLogging::callerNamesInLambdas_data() {
    QTest::addColumn<QString>("route");
    QTest::addColumn<bool>("debugMode");
    QTest::addColumn<QString>("line");
    // What runs the lambda is the event loop's own machinery, which has no name of ours.
    QTest::newRow("log without debug mode")
        << "log" << false << "SimpleLogger.log => FakeMeeting.scheduleLog: x";
    QTest::newRow("log in debug mode") << "log" << true << "FakeMeeting.scheduleLog => : x";
    QTest::newRow("_log") << "_log" << false << "FakeMeeting.scheduleLocalLog => : x";
    QTest::newRow("lambda inside a lambda") << "nested" << false << "FakeMeeting.scheduleNestedLog => : x";
}

void TestLogging::callerNamesInLambdas() {
    QFETCH(QString, route);
    QFETCH(bool, debugMode);
    QFETCH(QString, line);
    if (!Debug::hasCallStack()) QSKIP("this build has no call-stack information");
    if (!*CallSite::here().function) QSKIP("this compiler gives no source locations");
    LogSite site;
    platform::Settings::instance().setValue(platform::Settings::LogSiteSecondaryUrl, site.url());
    if (debugMode) ParametersManager::params().insert("debugMode", "true");
    SimpleLogger::getInstance(); // the meeting has started
    FakeMeeting meeting(QStringLiteral("x"));
    QTest::ignoreMessage(QtInfoMsg, QRegularExpression("\\]" + QRegularExpression::escape(line) + "$"));
    if (route == "log")
        meeting.scheduleLog();
    else if (route == "_log")
        meeting.scheduleLocalLog();
    else
        meeting.scheduleNestedLog();
    QTRY_COMPARE_WITH_TIMEOUT(SimpleLogger::messages.size(), 1, 5000);
    QCOMPARE(SimpleLogger::messages, QStringList{line});
    if (debugMode) {
        QTRY_COMPARE_WITH_TIMEOUT(site.targets.size(), 1, 10000);
        QCOMPARE(site.fields(0).value("caller"), line.section(": ", 0, 0));
    }
}

void TestLogging::frameNames_data() {
    QTest::addColumn<QString>("symbol");
    QTest::addColumn<QString>("name");
    QTest::newRow("method") << "Meeting::tryConnection()"
                            << "Meeting.tryConnection";
    QTest::newRow("const method with parameters") << "Meeting::tryConnection(QString const&, int) const"
                                                  << "Meeting.tryConnection";
    QTest::newRow("method in a namespace") << "platform::HttpClient::get(QUrl const&, QObject*)"
                                           << "HttpClient.get";
    QTest::newRow("constructor") << "Meeting::Meeting(QObject*)"
                                 << "Meeting";
    QTest::newRow("constructor in namespaces") << "a::b::Widget::Widget()"
                                               << "a.b.Widget";
    QTest::newRow("destructor") << "Meeting::~Meeting()"
                                << "Meeting.~Meeting";
    QTest::newRow("free function") << "helper(int)"
                                   << "helper";
    QTest::newRow("lambda") << "Meeting::tryConnection()::{lambda()#1}::operator()() const"
                            << "Meeting.tryConnection";
    QTest::newRow("lambda as the compiler names it") << "Meeting::tryConnection()::<lambda()>"
                                                     << "Meeting.tryConnection";
    QTest::newRow("lambda in a lambda, compiler's form")
        << "void Meeting::init(int)::<lambda(int)>::<lambda()>"
        << "Meeting.init";
    QTest::newRow("templates and return type") << "void Holder<int>::call<double>(double)"
                                               << "Holder.call";
    QTest::newRow("template class") << "QList<std::pair<int, int> >::append(int const&)"
                                    << "QList.append";
    QTest::newRow("call operator") << "Foo::operator()(int)"
                                   << "Foo.operator()";
    QTest::newRow("less operator") << "Foo::operator<(Foo const&) const"
                                   << "Foo.operator<";
    QTest::newRow("anonymous namespace") << "(anonymous namespace)::helper()"
                                         << "{anonymous}.helper";
    QTest::newRow("clone") << "Meeting::tryConnection() [clone .cold]"
                           << "Meeting.tryConnection";
    QTest::newRow("C symbol") << "main"
                              << "main";
    QTest::newRow("empty") << ""
                           << "No caller could be found.";
}

void TestLogging::frameNames() {
    QFETCH(QString, symbol);
    QFETCH(QString, name);
    QCOMPARE(Debug::frameName(symbol), name);
}

void TestLogging::eventText_data() {
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("text unchanged") << QVariant("a \"quoted\" {x}") << "a \"quoted\" {x}";
    QTest::newRow("object") << QVariant(QVariantMap{{"width", 640}, {"height", 480}})
                            << R"({"height":480,"width":640})";
    QTest::newRow("nested object") << QVariant(QVariantMap{{"a", QVariantList{1, "b", true}}})
                                   << R"({"a":[1,"b",true]})";
    QTest::newRow("list") << QVariant(QVariantList{1, "a"}) << R"([1,"a"])";
    QTest::newRow("whole number") << QVariant(5) << "5";
    QTest::newRow("fraction") << QVariant(2.5) << "2.5";
    QTest::newRow("flag") << QVariant(true) << "true";
    QTest::newRow("none") << QVariant() << "null";
    QTest::newRow("object that cannot be encoded")
        << QVariant::fromValue(plainObject()) << "[object QObject]";
}

void TestLogging::eventText() {
    QFETCH(QVariant, value);
    QFETCH(QString, text);
    QCOMPARE(SimpleLogger::eventText(value), text);
}

// Log lines are written without Qt's JSON objects; the text must stay what Qt gave.
void TestLogging::eventTextIsQtsJson_data() {
    QTest::addColumn<QVariant>("value");
    const double nan = std::nan("");
    QTest::newRow("escapes") << QVariant(
        QVariantMap{{"t", QString::fromUtf8("a\"b\\c/d\x01\x1f\x7f\n\t\b\f\r \xc3\xa9 \xf0\x9f\x98\x80")}});
    QTest::newRow("lone high surrogate") << QVariant(QVariantList{QString(QChar(0xd800)) + "x"});
    QTest::newRow("lone low surrogate") << QVariant(QVariantList{QString(QChar(0xdc00))});
    QTest::newRow("whole doubles") << QVariant(
        QVariantList{3.0, -0.0, 1e15, 1e18, 4611686018427387904.0, -9223372036854775808.0,
                     9223372036854775808.0, 1e20, 123456789012345678.0, 9007199254740992.0,
                     -9007199254740992.0, 9007199254740994.0, 9007199254740990.0});
    QTest::newRow("fractions") << QVariant(QVariantList{0.1, -2.5, 1e-7, 1.5e300, 2.5f, 1.0 / 3});
    QTest::newRow("integers") << QVariant(QVariantList{qlonglong(9007199254740993LL), qlonglong(-5),
                                                       std::numeric_limits<qlonglong>::min(), 4000000000u,
                                                       std::numeric_limits<int>::min()});
    QTest::newRow("not finite inside") << QVariant(QVariantList{nan, INFINITY, -INFINITY});
    QTest::newRow("nulls inside") << QVariant(
        QVariantMap{{"a", QVariant()}, {"b", QVariant::fromValue(nullptr)}});
    QTest::newRow("key order") << QVariant(QVariantMap{{"b", 1}, {"a", 2}, {"B", 3}, {"_", 4}, {"", 5}});
    QTest::newRow("keys beyond ascii") << QVariant(QVariantMap{{QString::fromUtf8("\xc3\xa9"), 1}, {"z", 2}});
    QTest::newRow("key with quotes") << QVariant(QVariantMap{{"a\"b\\", "x"}});
    QTest::newRow("text list") << QVariant(QStringList{"x", "\"", ""});
    QTest::newRow("other types inside")
        << QVariant(QVariantMap{{"bytes", QByteArray("raw")},
                                {"url", QUrl("http://h/p?q=1")},
                                {"big", std::numeric_limits<qulonglong>::max()},
                                {"short", short(3)}});
    QTest::newRow("empties") << QVariant(QVariantList{QVariantMap(), QVariantList(), QString()});
    QVariant deep = 1;
    for (int i = 0; i < 80; ++i)
        deep = QVariantList{deep};
    QTest::newRow("deeper than the writer goes") << deep;
    QTest::newRow("a whole number alone") << QVariant(-0.0);
    QTest::newRow("a fraction alone") << QVariant(1e-300);
}

void TestLogging::eventTextIsQtsJson() {
    QFETCH(QVariant, value);
    QCOMPARE(SimpleLogger::eventText(value), qtJsonText(value));
}

void TestLogging::eventTextIsQtsJsonForRandomValues() {
    QRandomGenerator rng(20261225);
    for (int i = 0; i < 3000; ++i) {
        const QVariant value = randomValue(rng, 0);
        if (value.typeId() == QMetaType::QString || !value.isValid()) continue; // texts pass unchanged
        const QString expected = qtJsonText(value);
        if (SimpleLogger::eventText(value) != expected)
            QFAIL(qPrintable(QStringLiteral("value %1: %2 instead of %3")
                                 .arg(i)
                                 .arg(SimpleLogger::eventText(value), expected)));
    }
}

void TestLogging::timestampForm_data() {
    QTest::addColumn<QDateTime>("when");
    QTest::addColumn<QString>("text");
    QTest::newRow("7 ms") << QDateTime(QDate(2011, 12, 20), QTime(17, 5, 9, 7)) << "Tue Dec 20 17:05:09.007";
    QTest::newRow("15 ms") << QDateTime(QDate(2011, 12, 20), QTime(17, 5, 9, 15))
                           << "Tue Dec 20 17:05:09.015";
    QTest::newRow("150 ms") << QDateTime(QDate(2011, 12, 20), QTime(17, 5, 9, 150))
                            << "Tue Dec 20 17:05:09.150";
    QTest::newRow("no ms") << QDateTime(QDate(2011, 12, 20), QTime(17, 5, 9, 0)) << "Tue Dec 20 17:05:09.000";
    QTest::newRow("123 ms, single-digit day")
        << QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5, 123)) << "Fri Jan 2 03:04:05.123";
    QTest::newRow("from UTC to local")
        << QDateTime(QDate(2026, 6, 1), QTime(0, 0), Qt::UTC)
        << QLocale::c().toString(QDateTime(QDate(2026, 6, 1), QTime(0, 0), Qt::UTC).toLocalTime(),
                                 QStringLiteral("ddd MMM d HH:mm:ss")) +
               ".000";
}

void TestLogging::timestampForm() {
    QFETCH(QDateTime, when);
    QFETCH(QString, text);
    QCOMPARE(SimpleLogger::timestamp(when), text);
}

void TestLogging::consoleLineIsBracketedTimestampThenLine() {
    platform::VirtualClock clock(true, QDateTime(QDate(2011, 12, 20), QTime(17, 5, 9, 7)));
    Debug::overrideCallStackForTests(false);
    QTest::ignoreMessage(QtInfoMsg, "[Tue Dec 20 17:05:09.007]-NA-: hello");
    SimpleLogger::log(QStringLiteral("hello"));
    QCOMPARE(SimpleLogger::messages, QStringList{"-NA-: hello"});
    clock.advance(1000);
    QTest::ignoreMessage(QtInfoMsg, R"([Tue Dec 20 17:05:10.007]-NA-: {"a":1})");
    SimpleLogger::_log(QVariantMap{{"a", 1}});
    QCOMPARE(SimpleLogger::messages, (QStringList{"-NA-: hello", R"(-NA-: {"a":1})"}));
}

void TestLogging::keptLinesAreTheNewest() {
    // A day in a meeting logs tens of thousands of lines; only the newest are kept in memory.
    Debug::overrideCallStackForTests(false);
    const QtMessageHandler previous =
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    const qsizetype total = SimpleLogger::KEPT_LINES + 25;
    for (qsizetype i = 1; i <= total; ++i)
        SimpleLogger::log(QStringLiteral("line %1").arg(i));
    qInstallMessageHandler(previous);
    QCOMPARE(SimpleLogger::messages.size(), SimpleLogger::KEPT_LINES);
    QCOMPARE(SimpleLogger::messages.first(), QStringLiteral("-NA-: line 26"));
    QCOMPARE(SimpleLogger::messages.last(), QStringLiteral("-NA-: line %1").arg(total));
}

void TestLogging::debugModeReportsEachLine() {
    LogSite site;
    platform::Settings::instance().setValue(platform::Settings::LogSiteSecondaryUrl, site.url() + "/");
    ParametersManager::setParamsFromQueryString("debugMode=true&attendeeEmail=ann%2Bx@x.test&directory=/d/"
                                                "r&screenShareUrl=https://share.other.test/");
    SimpleLogger::getInstance(); // the meeting has started
    Debug::overrideCallStackForTests(false);
    QTest::ignoreMessage(QtInfoMsg, QRegularExpression("-NA-: a&event=forged#1$"));
    SimpleLogger::log(QStringLiteral("a&event=forged#1"));
    QTest::ignoreMessage(QtInfoMsg, QRegularExpression("-NA-: local only$"));
    SimpleLogger::_log(QStringLiteral("local only"));
    QTest::ignoreMessage(QtInfoMsg, QRegularExpression(R"(-NA-: \{"w":1\}$)"));
    SimpleLogger::log(QVariantMap{{"w", 1}});
    QTRY_COMPARE_WITH_TIMEOUT(site.targets.size(), 2, 10000);
    QCOMPARE(site.path(0), QByteArray("/meeting/log_state"));
    const QHash<QString, QString> first = site.fields(0);
    QCOMPARE(first.value("email"), QStringLiteral("ann+x@x.test"));
    QCOMPARE(first.value("directory"), QStringLiteral("/d/r"));
    QCOMPARE(first.value("event"), QStringLiteral("a&event=forged#1"));
    QCOMPARE(first.value("caller"), QStringLiteral("-NA-"));
    QCOMPARE(first.size(), 4);
    QCOMPARE(site.fields(1).value("event"), QStringLiteral(R"({"w":1})"));
    QCOMPARE(SimpleLogger::messages.size(), 3);
}

void TestLogging::withoutDebugModeNothingIsSent_data() {
    QTest::addColumn<QString>("debugMode"); // "<missing>" for no entry
    QTest::newRow("absent") << "<missing>";
    QTest::newRow("false") << "false";
    QTest::newRow("empty") << "";
}

void TestLogging::withoutDebugModeNothingIsSent() {
    QFETCH(QString, debugMode);
    if (debugMode != "<missing>") ParametersManager::params().insert("debugMode", debugMode);
    // Reports of earlier cases may still be finishing; a report of this line would add one at once.
    const int pendingBefore = platform::HttpClient::instance().pendingCount();
    QTest::ignoreMessage(QtInfoMsg, QRegularExpression(": kept$"));
    SimpleLogger::log(QStringLiteral("kept"));
    QVERIFY(!SimpleLogger::getInstance()->debugMode());
    QCOMPARE(SimpleLogger::messages.size(), 1);
    QVERIFY(SimpleLogger::messages.first().endsWith(": kept"));
    QCOMPARE(platform::HttpClient::instance().pendingCount(), pendingBefore);
}

void TestLogging::logSiteChosenByServiceDomain_data() {
    QTest::addColumn<QString>("screenShareUrl");
    QTest::addColumn<bool>("primary");
    QTest::newRow("service domain in the address") << "https://share.parlivo.example/launch?a=1" << true;
    QTest::newRow("other domain") << "https://share.other.test/launch" << false;
    QTest::newRow("missing") << "" << false;
    QTest::newRow("domain text at the very start does not count") << "parlivo.example/launch" << false;
    QTest::newRow("domain text later on") << "x.parlivo.example" << true;
}

void TestLogging::logSiteChosenByServiceDomain() {
    QFETCH(QString, screenShareUrl);
    QFETCH(bool, primary);
    if (!screenShareUrl.isEmpty()) ParametersManager::params().insert("screenShareUrl", screenShareUrl);
    platform::Settings::instance().setValue(platform::Settings::LogSiteUrl, "https://log-one.test");
    platform::Settings::instance().setValue(platform::Settings::LogSiteSecondaryUrl,
                                            "https://log-two.test/base/");
    SimpleLogger::init();
    QCOMPARE(SimpleLogger::getInstance()->reportUrl(),
             QUrl(primary ? "https://log-one.test/meeting/log_state"
                          : "https://log-two.test/base/meeting/log_state"));
}

void TestLogging::settingsReadOnceAtFirstUse() {
    ParametersManager::params().insert("debugMode", "true");
    LogSite site;
    platform::Settings::instance().setValue(platform::Settings::LogSiteSecondaryUrl, site.url());
    ParametersManager::params().insert("attendeeEmail", "first@x.test");
    SimpleLogger::getInstance(); // the first meeting has started
    Debug::overrideCallStackForTests(false);
    QTest::ignoreMessage(QtInfoMsg, QRegularExpression(": one$"));
    SimpleLogger::log(QStringLiteral("one"));
    // A second meeting's settings change nothing for the logger.
    ParametersManager::setParamsFromQueryString("debugMode=false&attendeeEmail=second@x.test");
    QTest::ignoreMessage(QtInfoMsg, QRegularExpression(": two$"));
    SimpleLogger::log(QStringLiteral("two"));
    QVERIFY(SimpleLogger::getInstance()->debugMode());
    QTRY_COMPARE_WITH_TIMEOUT(site.targets.size(), 2, 10000);
    QCOMPARE(site.fields(1).value("email"), QStringLiteral("first@x.test"));
}

void TestLogging::linesBeforeAnyMeetingStayLocal() {
    LogSite site;
    platform::Settings::instance().setValue(platform::Settings::LogSiteSecondaryUrl, site.url());
    Debug::overrideCallStackForTests(false);
    // The shell's first line comes before any meeting's settings exist.
    ParametersManager::params().insert("debugMode", "true");
    const int pendingBefore = platform::HttpClient::instance().pendingCount();
    QTest::ignoreMessage(QtInfoMsg, QRegularExpression("\\]-NA-: system idle mode: keepAwake$"));
    SimpleLogger::log(QStringLiteral("system idle mode: keepAwake"));
    QCOMPARE(SimpleLogger::messages, QStringList{"-NA-: system idle mode: keepAwake"});
    QVERIFY(!SimpleLogger::exists());
    QCOMPARE(platform::HttpClient::instance().pendingCount(), pendingBefore);
}

void TestLogging::firstMeetingDecidesDebugMode_data() {
    QTest::addColumn<QString>("firstMeeting");
    QTest::addColumn<int>("reports");
    QTest::newRow("debug mode on") << "debugMode=true&attendeeEmail=ann@x.test&directory=/d/r" << 1;
    QTest::newRow("debug mode off") << "debugMode=false&attendeeEmail=ann@x.test&directory=/d/r" << 0;
}

void TestLogging::firstMeetingDecidesDebugMode() {
    QFETCH(QString, firstMeeting);
    QFETCH(int, reports);
    LogSite site;
    platform::Settings::instance().setValue(platform::Settings::LogSiteSecondaryUrl, site.url());
    platform::VirtualClock clock; // the walk waits; only the first attempt is made
    Debug::overrideCallStackForTests(false);
    // The shell logs before any lookup: the logger must not take the still-empty settings.
    SimpleLogger::log(QStringLiteral("system idle mode: keepAwake"));
    // The lookup's answer, then the meeting (its media server on a closed loopback port).
    ParametersManager::setParamsFromQueryString(
        firstMeeting + "&rtmpUrl=127.0.0.1&protocols=rtmp&ports=9&connectionDelays=5000");
    {
        Meeting meeting;
        SimpleLogger::log(QStringLiteral("first meeting's line"));
        meeting.destroy();
    }
    // A later meeting's settings change nothing.
    ParametersManager::setParamsFromQueryString("debugMode=true&attendeeEmail=bob@x.test&directory=/other");
    SimpleLogger::log(QStringLiteral("second meeting's line"));
    QCOMPARE(SimpleLogger::getInstance()->debugMode(), reports > 0);
    if (reports == 0) {
        // whatever was sent has arrived once nothing is pending
        QTRY_COMPARE_WITH_TIMEOUT(platform::HttpClient::instance().pendingCount(), 0, 10000);
        QVERIFY(site.targets.isEmpty());
        return;
    }
    // Every line of the meeting and after it is reported, with the first meeting's e-mail and directory;
    // the shell's line before it is not.
    QTRY_VERIFY_WITH_TIMEOUT(!site.targets.isEmpty() && site.fields(site.targets.size() - 1).value("event") ==
                                                            "second meeting's line",
                             10000);
    QStringList events;
    for (int i = 0; i < site.targets.size(); ++i) {
        QCOMPARE(site.fields(i).value("email"), QStringLiteral("ann@x.test"));
        QCOMPARE(site.fields(i).value("directory"), QStringLiteral("/d/r"));
        events << site.fields(i).value("event");
    }
    QVERIFY(events.contains("first meeting's line"));
    QVERIFY(!events.contains("system idle mode: keepAwake"));
}

void TestLogging::pinsNeverInALine_data() {
    QTest::addColumn<QString>("userPin");
    QTest::addColumn<QString>("moderatorPin");
    QTest::addColumn<QString>("dialInPin");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("event");
    QTest::newRow("PIN alone") << "4321"
                               << ""
                               << "" << QVariant("4321") << "****";
    QTest::newRow("digits of a PIN inside a word stay") << "4321"
                                                        << ""
                                                        << "" << QVariant("abc4321def") << "abc4321def";
    QTest::newRow("short PIN leaves an address alone")
        << "1"
        << ""
        << "" << QVariant("rtmp://media1.example:1935/app") << "rtmp://media1.example:1935/app";
    QTest::newRow("short PIN as a token") << "1"
                                          << ""
                                          << "" << QVariant("pin 1, then 1") << "pin ****, then ****";
    QTest::newRow("PIN beside punctuation") << "4321"
                                            << ""
                                            << "" << QVariant("(4321).") << "(****).";
    QTest::newRow("PIN twice") << "4321"
                               << ""
                               << "" << QVariant("4321 and 4321") << "**** and ****";
    QTest::newRow("PIN as an object field")
        << "4321"
        << ""
        << "" << QVariant(QVariantMap{{"userPin", "4321"}, {"name", "Ann"}})
        << R"({"name":"Ann","userPin":"****"})";
    QTest::newRow("PIN as a number field") << "4321"
                                           << ""
                                           << "" << QVariant(QVariantMap{{"pin", 4321}}) << R"({"pin":****})";
    QTest::newRow("moderator and dial-in PINs")
        << ""
        << "9988"
        << "5566" << QVariant(QVariantList{"9988", "x5566y", "5566"}) << R"(["****","x5566y","****"])";
    QTest::newRow("PIN with characters JSON escapes")
        << "a\"b\\c"
        << ""
        << "" << QVariant(QVariantMap{{"p", "a\"b\\c"}}) << R"({"p":"****"})";
    QTest::newRow("PIN percent-encoded in an address")
        << "1 2&3"
        << ""
        << "" << QVariant("https://x.test/?pin=1%202%263") << "https://x.test/?pin=****";
    QTest::newRow("PIN after a percent escape")
        << "4321"
        << ""
        << "" << QVariant("https://x.test/?q=pin%3D4321%26dial%204321")
        << "https://x.test/?q=pin%3D****%26dial%20****";
    QTest::newRow("a PIN inside another PIN") << "12"
                                              << "1234"
                                              << "" << QVariant("1234 12") << "**** ****";
    QTest::newRow("every PIN field of a query string")
        << "5"
        << ""
        << "" << QVariant("rtmpUrl=media1.example&userPin=31&moderatorPin=8080&dialInPin=77x&a=1")
        << "rtmpUrl=media1.example&userPin=****&moderatorPin=****&dialInPin=****&a=1";
    QTest::newRow("PIN fields of a query string inside an address")
        << ""
        << ""
        << "" << QVariant("https://x.test/?next=%2Fj%3FuserPin%3D31%26a%3D1")
        << "https://x.test/?next=%2Fj%3FuserPin%3D****%26a%3D1";
    QTest::newRow("every PIN field of JSON")
        << ""
        << ""
        << ""
        << QVariant(
               QVariantMap{{"userPin", "31"}, {"moderatorPin", 8080}, {"dialInPin", ""}, {"x", "userPin"}})
        << R"({"dialInPin":"","moderatorPin":****,"userPin":"****","x":"userPin"})";
    QTest::newRow("PIN field of JSON inside a text")
        << ""
        << ""
        << "" << QVariant(QVariantMap{{"answer", R"({"userPin":"3\"1","b":2})"}})
        << R"({"answer":"{\"userPin\":\"****\",\"b\":2}"})";
    QTest::newRow("no PINs mask nothing") << ""
                                          << ""
                                          << "" << QVariant("1234") << "1234";
    QTest::newRow("empty PIN beside a set one") << ""
                                                << "77"
                                                << "" << QVariant("a 77 c") << "a **** c";
}

void TestLogging::pinsNeverInALine() {
    QFETCH(QString, userPin);
    QFETCH(QString, moderatorPin);
    QFETCH(QString, dialInPin);
    QFETCH(QVariant, value);
    QFETCH(QString, event);
    // Stored as a settings lookup would store them, after the logger already exists.
    Debug::overrideCallStackForTests(false);
    SimpleLogger::getInstance();
    QTest::ignoreMessage(QtInfoMsg, QRegularExpression(": first$"));
    SimpleLogger::log(QStringLiteral("first"));
    ParametersManager::params().insert("userPin", userPin);
    ParametersManager::params().insert("moderatorPin", moderatorPin);
    ParametersManager::params().insert("dialInPin", dialInPin);
    QTest::ignoreMessage(QtInfoMsg, QRegularExpression(QRegularExpression::escape("-NA-: " + event) + "$"));
    SimpleLogger::log(value);
    QCOMPARE(SimpleLogger::messages.last(), "-NA-: " + event);
}

void TestLogging::pinsNeverInAReport() {
    LogSite site;
    platform::Settings::instance().setValue(platform::Settings::LogSiteSecondaryUrl, site.url());
    ParametersManager::setParamsFromQueryString(
        "debugMode=true&userPin=8642&moderatorPin=1357&dialInPin=2468");
    SimpleLogger::getInstance();
    Debug::overrideCallStackForTests(false);
    QTest::ignoreMessage(QtInfoMsg, QRegularExpression("userPin"));
    SimpleLogger::log(QVariantMap{{"userPin", "8642"}, {"moderatorPin", 1357}, {"note", "dial 2468#"}});
    QTRY_COMPARE_WITH_TIMEOUT(site.targets.size(), 1, 10000);
    QCOMPARE(site.fields(0).value("event"),
             QStringLiteral(R"({"moderatorPin":****,"note":"dial ****#","userPin":"****"})"));
    for (const char* pin : {"8642", "1357", "2468"}) {
        QVERIFY(!site.targets[0].contains(pin));
        QVERIFY(!SimpleLogger::messages.join('\n').contains(pin));
    }
}

QTEST_GUILESS_MAIN(TestLogging)
#include "tst_logging.moc"
