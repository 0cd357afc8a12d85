// Two real client processes: the first listens in the user's runtime folder, the second hands its link
// over, says where it went and ends; the first treats it as the login screen's invocation.
#include "platform/SingleInstance.h"

#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {
const QString LINK = QStringLiteral("parlivo:attendeeName=Ann%20Lee&meetingLookupID=4711");

// A client process whose merged output is collected as it comes.
struct Client {
    QProcess process;
    QByteArray output;
    Client() {
        process.setProcessChannelMode(QProcess::MergedChannels);
        QObject::connect(&process, &QProcess::readyRead, &process, [this] { output += process.readAll(); });
    }
    ~Client() {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(10000);
        }
    }
    int count(const char* text) const { return int(output.count(text)); }
};
} // namespace

class TestAppSingleInstance : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void laterStartsHandTheirLinkToTheRunningOne();
    void socketLeftByAKilledInstanceIsTakenOver();

private:
    void start(Client& client, const QStringList& arguments);
    QTemporaryDir runtime_;
    QTemporaryDir data_;
    QString path_;
};

void TestAppSingleInstance::initTestCase() {
    QVERIFY(runtime_.isValid() && data_.isValid());
    // the socket's folder as the user's session would give it: private to the user
    QVERIFY(QFile::setPermissions(runtime_.path(),
                                  QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    qputenv("XDG_RUNTIME_DIR", runtime_.path().toUtf8());
    QString error;
    path_ = platform::SingleInstance::socketPath(data_.path(), &error);
    QVERIFY2(path_.startsWith(runtime_.path()), qPrintable(path_ + error));
}

void TestAppSingleInstance::start(Client& client, const QStringList& arguments) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime_.path());
    client.process.setProcessEnvironment(env);
    client.process.start(QStringLiteral(PARLIVO_APP),
                         QStringList{QStringLiteral("--data-dir"), data_.path()} + arguments);
    QVERIFY2(client.process.waitForStarted(10000), qPrintable(client.process.errorString()));
}

void TestAppSingleInstance::laterStartsHandTheirLinkToTheRunningOne() {
    Client first;
    start(first, {});
    // listening, and the login screen has taken the (empty) invocation of its own start
    QTRY_VERIFY_WITH_TIMEOUT(first.count("invocation with 0 argument(s)") == 1, 30000);
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(path_), 10000);

    Client second;
    start(second, {LINK});
    QVERIFY(second.process.waitForFinished(30000));
    second.output += second.process.readAll();
    QCOMPARE(second.process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(second.process.exitCode(), 0);
    const QByteArray where = QStringLiteral("handed the link to the running instance at %1 (process %2)")
                                 .arg(path_)
                                 .arg(first.process.processId())
                                 .toUtf8();
    QVERIFY2(second.output.contains(where), second.output.constData());

    // the running one treats it as an invocation with one argument and comes forward
    QTRY_VERIFY_WITH_TIMEOUT(
        first.count("invocation with 1 argument(s): name field filled, meeting ID field filled") == 1, 10000);
    QCOMPARE(first.count("invocation handed over by a later start"), 1);
    QVERIFY2(!first.output.contains("Ann") && !first.output.contains("4711"),
             "a link's values are not logged");

    // a later start without a link: the same rules as at start, the fields from the stored parameters
    Client third;
    start(third, {});
    QVERIFY(third.process.waitForFinished(30000));
    QCOMPARE(third.process.exitCode(), 0);
    QTRY_VERIFY_WITH_TIMEOUT(
        first.count("invocation with 0 argument(s): name field filled, meeting ID field filled") == 1, 10000);
    QCOMPARE(first.process.state(), QProcess::Running);
}

void TestAppSingleInstance::socketLeftByAKilledInstanceIsTakenOver() {
    {
        Client gone;
        start(gone, {});
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(path_), 30000);
        gone.process.kill();
        QVERIFY(gone.process.waitForFinished(10000));
    }
    QVERIFY2(QFileInfo::exists(path_), "a killed instance leaves its socket behind");

    // nobody answers there: the new start runs by itself instead of handing over into the void
    Client next;
    start(next, {LINK});
    QTRY_VERIFY_WITH_TIMEOUT(next.count("invocation with 1 argument(s)") == 1, 30000);
    QCOMPARE(next.process.state(), QProcess::Running);
    QVERIFY(!next.output.contains("handed"));

    Client later;
    start(later, {LINK});
    QVERIFY(later.process.waitForFinished(30000));
    QCOMPARE(later.process.exitCode(), 0);
    QTRY_VERIFY_WITH_TIMEOUT(next.count("invocation with 1 argument(s)") == 2, 10000);
}

QTEST_GUILESS_MAIN(TestAppSingleInstance)
#include "tst_app_single_instance.moc"
