#include "platform/Browser.h"
#include "platform/Settings.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using platform::Browser;
using platform::Settings;

class TestSettings : public QObject {
    Q_OBJECT
private slots:
    void defaultsUnderReservedDomain();
    void precedence_data();
    void precedence();
    void everyKeyReachableByEachLayer_data();
    void everyKeyReachableByEachLayer();
    void malformedValuesRefused_data();
    void malformedValuesRefused();
    void configFileProblemsReported_data();
    void configFileProblemsReported();
    void otherArgumentsKeptInOrder();
    void browserOpensOnlyWebAddresses_data();
    void browserOpensOnlyWebAddresses();

private:
    QString writeConfig(const QByteArray& json);
    QTemporaryDir dir_;
};

QString TestSettings::writeConfig(const QByteArray& json) {
    static int n = 0;
    const QString path = dir_.filePath(QStringLiteral("config%1.json").arg(++n));
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly)) return {};
    f.write(json);
    return path;
}

void TestSettings::defaultsUnderReservedDomain() {
    const Settings s;
    for (int k = 0; k < Settings::KeyCount; ++k) {
        const auto& d = Settings::descriptor(Settings::Key(k));
        QCOMPARE(int(d.key), k);
        const QString v = s.value(Settings::Key(k));
        if (d.kind == Settings::Descriptor::HttpUrl || d.kind == Settings::Descriptor::RtmpUrl) {
            const QString host = QUrl(v).host();
            QVERIFY2(host == QLatin1String("parlivo.example") ||
                         host.endsWith(QLatin1String(".parlivo.example")),
                     qPrintable(v));
        }
    }
    QCOMPARE(s.webApiUrl(), QStringLiteral("https://api.parlivo.example"));
    QCOMPARE(s.helpPageUrl(), QStringLiteral("https://www.parlivo.example/meeting/help/"));
    QCOMPARE(s.voipServerUrl(), QStringLiteral("rtmp://voip.parlivo.example/phone"));
    QCOMPARE(s.serviceDomainText(), QStringLiteral("parlivo.example"));
    QVERIFY(s.caFile().isEmpty());
}

void TestSettings::precedence_data() {
    QTest::addColumn<QString>("config");   // value in the config file, empty for none
    QTest::addColumn<QString>("env");      // environment
    QTest::addColumn<QStringList>("args"); // command line after the program name
    QTest::addColumn<QString>("expected");
    QTest::addColumn<bool>("errors");
    const QString c = "https://config.test", e = "https://env.test", a = "https://arg.test";
    const QString def = "https://api.parlivo.example";
    QTest::newRow("nothing") << ""
                             << "" << QStringList() << def << false;
    QTest::newRow("config") << c << "" << QStringList() << c << false;
    QTest::newRow("env over config") << c << e << QStringList() << e << false;
    QTest::newRow("option over env and config") << c << e << QStringList{"--web-api-url", a} << a << false;
    QTest::newRow("option with =") << "" << e << QStringList{"--web-api-url=" + a} << a << false;
    QTest::newRow("option over config") << c << "" << QStringList{"--web-api-url", a} << a << false;
    QTest::newRow("last option wins")
        << ""
        << "" << QStringList{"--web-api-url", c, "--web-api-url", a} << a << false;
    QTest::newRow("bad option keeps env")
        << c << e << QStringList{"--web-api-url", "ftp://x.test"} << e << true;
    QTest::newRow("bad env keeps config") << c << "javascript:alert(1)" << QStringList() << c << true;
    QTest::newRow("option without value") << c << "" << QStringList{"--web-api-url"} << c << true;
}

void TestSettings::precedence() {
    QFETCH(QString, config);
    QFETCH(QString, env);
    QFETCH(QStringList, args);
    QFETCH(QString, expected);
    QFETCH(bool, errors);
    QProcessEnvironment environment;
    if (!config.isEmpty())
        environment.insert("PARLIVO_CONFIG", writeConfig("{\"webApiUrl\": \"" + config.toUtf8() + "\"}"));
    if (!env.isEmpty()) environment.insert("PARLIVO_WEB_API_URL", env);
    Settings s;
    const bool clean = s.load(QStringList{"parlivo-mobile"} + args, environment);
    QCOMPARE(s.webApiUrl(), expected);
    QCOMPARE(clean, !errors);
    QCOMPARE(s.errors().size(), errors ? 1 : 0);
    // The other values are untouched by all of this.
    QCOMPARE(s.webSiteUrl(), Settings().webSiteUrl());
}

void TestSettings::everyKeyReachableByEachLayer_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("layer");
    for (int k = 0; k < Settings::KeyCount; ++k)
        for (const char* layer : {"config", "env", "option"})
            QTest::newRow(qPrintable(
                QStringLiteral("%1 %2").arg(Settings::descriptor(Settings::Key(k)).configKey, layer)))
                << k << QString(layer);
}

void TestSettings::everyKeyReachableByEachLayer() {
    QFETCH(int, key);
    QFETCH(QString, layer);
    const auto& d = Settings::descriptor(Settings::Key(key));
    QString value;
    switch (d.kind) {
    case Settings::Descriptor::HttpUrl:
        value = "http://127.0.0.1:8080/x";
        break;
    case Settings::Descriptor::RtmpUrl:
        value = "rtmps://127.0.0.1:4443/phone";
        break;
    case Settings::Descriptor::HostName:
        value = "media.local.test";
        break;
    case Settings::Descriptor::Text:
        value = "local.test";
        break;
    case Settings::Descriptor::Path:
        value = dir_.filePath("some file");
        break;
    }
    QProcessEnvironment env;
    QStringList args{"prog"};
    if (layer == "config")
        env.insert("PARLIVO_CONFIG",
                   writeConfig(QByteArray("{\"") + d.configKey + "\":\"" + value.toUtf8() + "\"}"));
    else if (layer == "env")
        env.insert(d.envName, value);
    else
        args << QStringLiteral("--%1").arg(d.option) << value;
    Settings s;
    QVERIFY2(s.load(args, env), qPrintable(s.errors().join('\n')));
    QCOMPARE(s.value(Settings::Key(key)), value);
}

void TestSettings::malformedValuesRefused_data() {
    QTest::addColumn<QString>("option");
    QTest::addColumn<QString>("value");
    QTest::newRow("web api without scheme") << "web-api-url"
                                            << "api.test";
    QTest::newRow("web api file scheme") << "web-api-url"
                                         << "file:///etc/passwd";
    QTest::newRow("log site without host") << "log-site-url"
                                           << "https://";
    QTest::newRow("voip over http") << "voip-server-url"
                                    << "http://voip.test/phone";
    QTest::newRow("media domain with path") << "media-domain"
                                            << "media.test/x";
    QTest::newRow("media domain empty") << "media-domain"
                                        << "";
    QTest::newRow("domain text empty") << "service-domain-text"
                                       << "";
}

void TestSettings::malformedValuesRefused() {
    QFETCH(QString, option);
    QFETCH(QString, value);
    Settings s;
    QVERIFY(!s.load({"prog", "--" + option + "=" + value}, QProcessEnvironment()));
    QCOMPARE(s.errors().size(), 1);
    for (int k = 0; k < Settings::KeyCount; ++k)
        QCOMPARE(s.value(Settings::Key(k)), Settings().value(Settings::Key(k)));
}

void TestSettings::configFileProblemsReported_data() {
    QTest::addColumn<QByteArray>("content"); // empty: the file does not exist
    QTest::addColumn<QString>("expectedWebApi");
    QTest::newRow("missing file") << QByteArray() << "https://api.parlivo.example";
    QTest::newRow("not json") << QByteArray("webApiUrl=x") << "https://api.parlivo.example";
    QTest::newRow("array") << QByteArray("[1]") << "https://api.parlivo.example";
    QTest::newRow("unknown key beside a good one")
        << QByteArray(R"({"webApiUrl":"https://a.test","bogus":"1"})") << "https://a.test";
    QTest::newRow("number value") << QByteArray(R"({"webApiUrl":5})") << "https://api.parlivo.example";
}

void TestSettings::configFileProblemsReported() {
    QFETCH(QByteArray, content);
    QFETCH(QString, expectedWebApi);
    const QString path = content.isEmpty() ? dir_.filePath("absent.json") : writeConfig(content);
    Settings s;
    QVERIFY(!s.load({"prog", "--config", path}, QProcessEnvironment()));
    QCOMPARE(s.errors().size(), 1);
    QVERIFY2(s.errors().first().contains(path), qPrintable(s.errors().first()));
    QCOMPARE(s.webApiUrl(), expectedWebApi);
}

void TestSettings::otherArgumentsKeptInOrder() {
    QProcessEnvironment env;
    env.insert("PARLIVO_CONFIG", writeConfig(R"({"webApiUrl":"https://from-env-config.test"})"));
    const QString cmdConfig = writeConfig(R"({"webApiUrl":"https://from-option-config.test"})");
    Settings s;
    QVERIFY(s.load({"prog", "parlivo:attendeeName=Ann", "--ca-file", "/tmp/ca.pem", "--unknown", "x",
                    "--config=" + cmdConfig},
                   env));
    QCOMPARE(s.positionalArguments(), (QStringList{"parlivo:attendeeName=Ann", "--unknown", "x"}));
    QCOMPARE(s.caFile(), QStringLiteral("/tmp/ca.pem"));
    QCOMPARE(s.webApiUrl(),
             QStringLiteral("https://from-option-config.test")); // --config beats PARLIVO_CONFIG
}

void TestSettings::browserOpensOnlyWebAddresses_data() {
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("opened");
    QTest::newRow("https") << "https://www.parlivo.example/policies/privacy" << true;
    QTest::newRow("http with query") << "http://share.test/launch?a=1&uniqueId=x" << true;
    QTest::newRow("upper-case scheme") << "HTTPS://www.parlivo.example/" << true;
    QTest::newRow("file") << "file:///etc/passwd" << false;
    QTest::newRow("javascript") << "javascript:alert(1)" << false;
    QTest::newRow("own scheme") << "parlivo:attendeeName=x" << false;
    QTest::newRow("mailto") << "mailto:a@b.test" << false;
    QTest::newRow("custom app scheme") << "shareapp://launch" << false;
    QTest::newRow("no host") << "https://" << false;
    QTest::newRow("relative") << "/policies/privacy" << false;
    QTest::newRow("empty") << "" << false;
}

void TestSettings::browserOpensOnlyWebAddresses() {
    QFETCH(QString, address);
    QFETCH(bool, opened);
    QList<QUrl> seen;
    Browser::setOpener([&](const QUrl& url) {
        seen << url;
        return true;
    });
    if (!opened) QTest::ignoreMessage(QtWarningMsg, QRegularExpression("refused to open"));
    QCOMPARE(Browser::openUrl(address), opened);
    Browser::setOpener({});
    QCOMPARE(seen.size(), opened ? 1 : 0);
    if (opened) QCOMPARE(seen.first(), QUrl(address));
}

QTEST_GUILESS_MAIN(TestSettings)
#include "tst_settings.moc"
