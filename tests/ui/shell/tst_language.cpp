// The texts' language: the translation compiled into the screens' library, what Language::use installs
// for a code and what it logs when it cannot, the German translation complete and keeping every
// placeholder of its source, and the screens made after the choice showing its texts.

#include "EventLoop.h"
#include "ScreenHost.h"

#include "component/alert/CBackNotice.h"
#include "component/chat/CChatListItemRenderer.h"
#include "platform/Settings.h"
#include "utilities/Language.h"
#include "utilities/logging/SimpleLogger.h"
#include "views/info/CConnectionPanel.h"
#include "views/login/CLoginView.h"
#include "views/meeting/CMeetingView.h"

#include <QCoreApplication>
#include <QFile>
#include <QQmlExtensionPlugin>
#include <QRegularExpression>
#include <QXmlStreamReader>
#include <QtTest>

Q_IMPORT_QML_PLUGIN(ParlivoPlugin)

namespace {

QString translationFile() {
    return qEnvironmentVariable("PARLIVO_SOURCE_DIR") + QStringLiteral("/src/client/i18n/parlivo_de.ts");
}

// The placeholders of a text, each once, in order of their numbers.
QStringList placeholders(const QString& text) {
    static const QRegularExpression p(QStringLiteral("%L?(\\d+|n)"));
    QStringList out;
    for (auto it = p.globalMatch(text); it.hasNext();)
        out << it.next().captured(1);
    out.removeDuplicates();
    out.sort();
    return out;
}

} // namespace

class TestLanguage : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void codeChoosesTheTexts_data();
    void codeChoosesTheTexts();
    void germanIsCompleteAndKeepsPlaceholders();
    void langOptionLeavesTheLinkAsInvocation();
    void screensMadeAfterTheChoiceShowIt();
    void textsMadeInCodeFollowIt_data();
    void textsMadeInCodeFollowIt();
};

void TestLanguage::initTestCase() {
    testsupport::initTestProgram();
}

void TestLanguage::cleanup() {
    testsupport::resetState();
}

void TestLanguage::codeChoosesTheTexts_data() {
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("language"); // the one installed
    QTest::addColumn<QString>("joinLabel");
    QTest::addColumn<QString>("logged"); // the last log line says this; empty: nothing logged
    QTest::newRow("de") << "de"
                        << "de"
                        << "Meeting beitreten"
                        << "language: texts in German (from \"de\")";
    QTest::newRow("de_AT") << "de_AT"
                           << "de"
                           << "Meeting beitreten"
                           << "texts in German";
    QTest::newRow("en") << "en"
                        << "en"
                        << "Join Meeting" << QString();
    QTest::newRow("en_US") << "en_US"
                           << "en"
                           << "Join Meeting" << QString();
    QTest::newRow("unknown") << "xx"
                             << "en"
                             << "Join Meeting"
                             << "language: \"xx\" is not a known language; texts stay in English";
    QTest::newRow("garbage") << "../../etc/passwd"
                             << "en"
                             << "Join Meeting"
                             << "is not a known language";
    QTest::newRow("no translation") << "fr"
                                    << "en"
                                    << "Join Meeting"
                                    << "language: no French translation for \"fr\"; texts stay in English";
}

void TestLanguage::codeChoosesTheTexts() {
    QFETCH(QString, code);
    QFETCH(QString, language);
    QFETCH(QString, joinLabel);
    QFETCH(QString, logged);
    // from German, so that falling back really removes the German texts
    QCOMPARE(Language::use(QStringLiteral("de")), QStringLiteral("de"));
    const qsizetype before = SimpleLogger::messages.size();
    QCOMPARE(Language::use(code), language);
    QCOMPARE(Language::current(), language);
    QCOMPARE(QCoreApplication::translate("LoginView", "Join Meeting"), joinLabel);
    if (logged.isEmpty()) {
        QCOMPARE(SimpleLogger::messages.size(), before);
    } else {
        QVERIFY(SimpleLogger::messages.size() > before);
        QVERIFY2(SimpleLogger::messages.last().contains(logged), qPrintable(SimpleLogger::messages.last()));
    }
}

// Every message translated, none unfinished or left from texts the code no longer has, and the German
// keeps each placeholder of its English (a lost %2 would drop a figure from the screen).
void TestLanguage::germanIsCompleteAndKeepsPlaceholders() {
    QFile file(translationFile());
    QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(translationFile()));
    QXmlStreamReader xml(&file);
    QString context, source;
    int messages = 0;
    QStringList faults;
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement()) continue;
        if (xml.name() == QLatin1String("TS"))
            QCOMPARE(xml.attributes().value(QLatin1String("language")).toString(), QStringLiteral("de_DE"));
        if (xml.name() == QLatin1String("name")) context = xml.readElementText();
        if (xml.name() == QLatin1String("source")) source = xml.readElementText();
        if (xml.name() != QLatin1String("translation")) continue;
        ++messages;
        const QString type = xml.attributes().value(QLatin1String("type")).toString();
        const QString translation = xml.readElementText();
        const QString where = context + ": \"" + source + "\"";
        if (!type.isEmpty()) faults << where + " is " + type;
        if (translation.trimmed().isEmpty()) faults << where + " has no translation";
        if (placeholders(translation) != placeholders(source))
            faults << where + " has the placeholders " + placeholders(translation).join(',') + " in German";
    }
    QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
    QVERIFY(messages > 0);
    for (const QString& f : std::as_const(faults))
        qWarning("%s", qPrintable(f));
    QVERIFY2(faults.isEmpty(),
             qPrintable(QStringLiteral("%1 faults in the German translation").arg(faults.size())));
}

void TestLanguage::langOptionLeavesTheLinkAsInvocation() {
    platform::Settings s;
    const QString link = QStringLiteral("parlivo:attendeeName=Ann&meetingLookupID=4711");
    QVERIFY(s.load({"parlivo-mobile", "--lang", "de", link}, QProcessEnvironment()));
    QCOMPARE(s.language(), QStringLiteral("de"));
    QCOMPARE(s.positionalArguments(), QStringList{link});
    QProcessEnvironment env;
    env.insert(QStringLiteral("PARLIVO_LANG"), QStringLiteral("de"));
    QVERIFY(s.load({"parlivo-mobile", "--lang=en"}, env));
    QCOMPARE(s.language(), QStringLiteral("en"));
    QVERIFY(s.load({"parlivo-mobile"}, QProcessEnvironment()));
    QVERIFY2(s.language().isEmpty(), "no choice: the system's locale decides");
}

// The login screen made after the choice: its labels, placeholders and the warning of an empty form.
void TestLanguage::screensMadeAfterTheChoiceShowIt() {
    QCOMPARE(testsupport::useLanguage(QStringLiteral("de")), QStringLiteral("de"));
    testsupport::ScreenHost host;
    auto* login = host.show<CLoginView>(QStringLiteral("LoginView"));
    QVERIFY(login);
    testsupport::settle();
    QQuickItem* join = host.find(QStringLiteral("joinButton"));
    QVERIFY(join);
    QCOMPARE(join->property("text").toString(), QStringLiteral("Meeting beitreten"));
    QQuickItem* name = host.find(QStringLiteral("nameField"));
    QVERIFY(name);
    QCOMPARE(name->property("defaultText").toString(), QStringLiteral("Ihr Name"));
    QCOMPARE(CLoginView::validate(QString(), name->property("defaultText").toString(), QStringLiteral("4711"),
                                  QString()),
             QStringLiteral("Bitte geben Sie Ihren Namen ein."));
    host.screenshot(QStringLiteral("login-de"));
}

// Texts the code puts together with figures, some on screens the layout walk does not reach (the notice
// after a rejoin, the Connection panel): whole sentences in either language, the figures in their place.
void TestLanguage::textsMadeInCodeFollowIt_data() {
    QTest::addColumn<QString>("which");
    QTest::addColumn<QString>("english");
    QTest::addColumn<QString>("german");
    QTest::newRow("back, several") << "back3"
                                   << "Back after 12 s: 3 new messages"
                                   << "Wieder verbunden nach 12 s: 3 neue Nachrichten";
    QTest::newRow("back, one") << "back1"
                               << "Back after 1 min 15 s: 1 new message"
                               << "Wieder verbunden nach 1 min 15 s: 1 neue Nachricht";
    QTest::newRow("back, no chat") << "back-nochat"
                                   << "Back after 4 s"
                                   << "Wieder verbunden nach 4 s";
    QTest::newRow("shared screen") << "screen"
                                   << "Shared screen, 1280 by 800, pointer at 640, 240"
                                   << "Geteilter Bildschirm, 1280 mal 800, Zeiger bei 640, 240";
    QTest::newRow("connection losses") << "losses"
                                       << "Losses 2, rejoins 1 (5.0 s, 2.5 s so far)"
                                       << "Abbrüche 2, Wiederverbindungen 1 (5,0 s, bisher 2,5 s)";
    QTest::newRow("host's chat line") << "host-row"
                                      << "Host: Slides are up"
                                      << "Gastgeber: Slides are up";
}

void TestLanguage::textsMadeInCodeFollowIt() {
    QFETCH(QString, which);
    QFETCH(QString, english);
    QFETCH(QString, german);
    const auto make = [&]() -> QString {
        if (which == "back3") return CBackNotice::textFor(12000, 3, true);
        if (which == "back1") return CBackNotice::textFor(75000, 1, true);
        if (which == "back-nochat") return CBackNotice::textFor(4000, 2, false);
        if (which == "screen")
            return CMeetingView::describeSharedScreen(QSizeF(1280, 800), QPointF(500, 300));
        if (which == "losses")
            return CConnectionPanel::linesFor(
                       {{"protocol", "rtmp"},
                        {"losses", 2},
                        {"rejoins", 1},
                        {"lossList", QVariantList{QVariantMap{{"rejoinMs", 5000}, {"rejoined", true}},
                                                  QVariantMap{{"rejoinMs", 2500}, {"rejoined", false}}}}})
                .value(3);
        if (which == "host-row") return CChatListItemRenderer::rowText("host", "Hal", "Slides are up");
        return {};
    };
    QCOMPARE(make(), english);
    QCOMPARE(testsupport::useLanguage(QStringLiteral("de")), QStringLiteral("de"));
    QCOMPARE(make(), german);
}

QTEST_MAIN(TestLanguage)
#include "tst_language.moc"
