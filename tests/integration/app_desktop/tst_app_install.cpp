// `cmake --install` into a fresh prefix gives a desktop what it needs to open "parlivo:" links with the
// client: the program, a valid desktop entry that claims the scheme, and the icon it names.
#include <QFileInfo>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

class TestAppInstall : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void installsWhatADesktopFinds();

private:
    static QString run(const QString& program, const QStringList& arguments, const QProcessEnvironment& env,
                       int* exitCode);
    QTemporaryDir prefix_;
    QTemporaryDir config_;
};

QString TestAppInstall::run(const QString& program, const QStringList& arguments,
                            const QProcessEnvironment& env, int* exitCode) {
    QProcess p;
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, arguments);
    if (!p.waitForFinished(120000)) {
        p.kill();
        p.waitForFinished();
        *exitCode = -1;
        return QStringLiteral("timed out");
    }
    *exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return QString::fromUtf8(p.readAll()).trimmed();
}

void TestAppInstall::initTestCase() {
    for (const char* tool : {"xdg-mime", "desktop-file-validate", "update-desktop-database"})
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            QFAIL(qPrintable(
                QStringLiteral("%1 is missing: run scripts/setup-deps").arg(QString::fromLatin1(tool))));
    QVERIFY(prefix_.isValid());
    QVERIFY(config_.isValid());
}

void TestAppInstall::installsWhatADesktopFinds() {
    const QProcessEnvironment base = QProcessEnvironment::systemEnvironment();
    int rc = 0;
    const QString out =
        run(QStringLiteral(PARLIVO_CMAKE),
            {QStringLiteral("--install"), QStringLiteral(PARLIVO_BUILD_DIR), QStringLiteral("--prefix"),
             prefix_.path(), QStringLiteral("--component"), QStringLiteral("client")},
            base, &rc);
    QVERIFY2(rc == 0, qPrintable(out));

    const QString share = prefix_.filePath(QStringLiteral("share"));
    const QString program = prefix_.filePath(QStringLiteral("bin/parlivo-mobile"));
    QVERIFY2(QFileInfo(program).isExecutable(), qPrintable(program));
    const QString entry = share + QStringLiteral("/applications/parlivo-mobile.desktop");
    QVERIFY(QFileInfo::exists(entry));
    const QString validation = run(QStringLiteral("desktop-file-validate"), {entry}, base, &rc);
    QVERIFY2(rc == 0 && validation.isEmpty(), qPrintable(validation));

    // the icon the entry names is where the icon theme looks
    QSettings desktop(entry, QSettings::IniFormat);
    desktop.beginGroup(QStringLiteral("Desktop Entry"));
    const QString icon = desktop.value(QStringLiteral("Icon")).toString();
    QCOMPARE(icon, QStringLiteral("parlivo-mobile"));
    QVERIFY(QFileInfo::exists(share + QStringLiteral("/icons/hicolor/scalable/apps/") + icon +
                              QStringLiteral(".svg")));
    QVERIFY2(desktop.value(QStringLiteral("Exec")).toString().contains(QStringLiteral("%u")),
             "the entry must pass the link to the program");

    // Only this prefix and an empty configuration are looked at, so the answer can only come from
    // what the install put there.
    QProcessEnvironment env = base;
    env.insert(QStringLiteral("XDG_DATA_HOME"), share);
    env.insert(QStringLiteral("XDG_DATA_DIRS"), config_.filePath(QStringLiteral("none")));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), config_.path());
    env.insert(QStringLiteral("XDG_CONFIG_DIRS"), config_.filePath(QStringLiteral("none")));
    env.remove(QStringLiteral("XDG_CURRENT_DESKTOP"));
    env.remove(QStringLiteral("DESKTOP_SESSION"));
    env.remove(QStringLiteral("KDE_FULL_SESSION"));
    env.remove(QStringLiteral("GNOME_DESKTOP_SESSION_ID"));
    const QString handler =
        run(QStringLiteral("xdg-mime"),
            {QStringLiteral("query"), QStringLiteral("default"), QStringLiteral("x-scheme-handler/parlivo")},
            env, &rc);
    QCOMPARE(rc, 0);
    QCOMPARE(handler, QStringLiteral("parlivo-mobile.desktop"));
}

QTEST_GUILESS_MAIN(TestAppInstall)
#include "tst_app_install.moc"
