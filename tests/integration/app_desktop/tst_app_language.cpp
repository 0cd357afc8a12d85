// The real client's choice of language at start: the system's locale (LANG) decides unless --lang names
// another; a code it does not know leaves the texts in English and says so in the log; a link beside
// --lang is still the invocation.

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {
const QString LINK = QStringLiteral("parlivo:attendeeName=Ann%20Lee&meetingLookupID=4711");
} // namespace

class TestAppLanguage : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void languageAtStart_data();
    void languageAtStart();

private:
    QTemporaryDir runtime_;
};

void TestAppLanguage::initTestCase() {
    QVERIFY(runtime_.isValid());
    QVERIFY(QFile::setPermissions(runtime_.path(),
                                  QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
}

void TestAppLanguage::languageAtStart_data() {
    QTest::addColumn<QString>("lang"); // LANG of the environment; LC_ALL and LC_MESSAGES unset
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("expected");   // in the log
    QTest::addColumn<QString>("unexpected"); // not in the log
    QTest::addColumn<int>("invocationArguments");
    QTest::newRow("German system") << "de_DE.UTF-8" << QStringList()
                                   << "language: texts in German (from the system's locale de_DE)"
                                   << "texts stay in English" << 0;
    QTest::newRow("English system") << "en_GB.UTF-8" << QStringList() << QString() << "language:" << 0;
    QTest::newRow("--lang de over an English system")
        << "C" << QStringList{"--lang", "de"} << "language: texts in German (from \"de\")" << QString() << 0;
    QTest::newRow("--lang en over a German system")
        << "de_DE.UTF-8" << QStringList{"--lang=en"} << QString() << "texts in German" << 0;
    QTest::newRow("unknown code") << "de_DE.UTF-8" << QStringList{"--lang", "xx"}
                                  << "language: \"xx\" is not a known language; texts stay in English"
                                  << "texts in German" << 0;
    QTest::newRow("no translation for it")
        << "C" << QStringList{"--lang", "fr"}
        << "language: no French translation for \"fr\"; texts stay in English"
        << "texts in" << 0;
    QTest::newRow("a link beside --lang") << "C" << QStringList{"--lang", "de", LINK}
                                          << "language: texts in German (from \"de\")" << QString() << 1;
}

void TestAppLanguage::languageAtStart() {
    QFETCH(QString, lang);
    QFETCH(QStringList, arguments);
    QFETCH(QString, expected);
    QFETCH(QString, unexpected);
    QFETCH(int, invocationArguments);
    // a data folder of its own: no running instance to hand the start over to
    QTemporaryDir data;
    QVERIFY(data.isValid());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANGUAGE", "PARLIVO_LANG"})
        env.remove(QLatin1String(name));
    env.insert(QStringLiteral("LANG"), lang);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime_.path());
    QProcess process;
    QByteArray output;
    process.setProcessChannelMode(QProcess::MergedChannels);
    connect(&process, &QProcess::readyRead, &process, [&] { output += process.readAll(); });
    process.setProcessEnvironment(env);
    process.start(QStringLiteral(PARLIVO_APP),
                  QStringList{QStringLiteral("--data-dir"), data.path()} + arguments);
    QVERIFY2(process.waitForStarted(10000), qPrintable(process.errorString()));
    const auto stop = qScopeGuard([&] {
        process.kill();
        process.waitForFinished(10000);
    });
    // the login screen has taken the start's invocation: the language was chosen before it
    const QByteArray started =
        QStringLiteral("invocation with %1 argument(s)").arg(invocationArguments).toUtf8();
    QTRY_VERIFY2_WITH_TIMEOUT(output.contains(started), output.constData(), 30000);
    QCOMPARE(process.state(), QProcess::Running);
    if (!expected.isEmpty()) QVERIFY2(output.contains(expected.toUtf8()), output.constData());
    if (!unexpected.isEmpty()) QVERIFY2(!output.contains(unexpected.toUtf8()), output.constData());
}

QTEST_GUILESS_MAIN(TestAppLanguage)
#include "tst_app_language.moc"
