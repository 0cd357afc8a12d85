// The per-meeting settings store. The binary re-executes itself with "--store-child" to read the store
// as the next run of the application would.

#include "platform/LocalStore.h"
#include "platform/Settings.h"
#include "utilities/ParametersManager.h"
#include "utilities/SharedObjectManager.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <cstdio>

namespace {

// Prints the listening flag of the meeting in `directory`: "true", "false" or "absent".
int childMain(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ParametersManager::params().insert(QStringLiteral("directory"), app.arguments().value(2));
    const QVariantMap& record = SharedObjectManager::getMeetingStateSO();
    const QVariant flag = record.value(SharedObjectManager::IS_LISTENING_ON_CONFERENCE);
    const char* out = !flag.isValid() ? "absent" : flag.toBool() ? "true" : "false";
    std::fputs(out, stdout);
    return 0;
}

} // namespace

class TestSharedObjects : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void flagKeptPerMeetingAcrossRuns_data();
    void flagKeptPerMeetingAcrossRuns();
    void recordsCreatedEmptyAndDistinct();
    void storeIsTheCorvaniStore();

private:
    QString readInNextRun(const QString& directory);
    QTemporaryDir dir_;
};

void TestSharedObjects::initTestCase() {
    QVERIFY(dir_.isValid());
    platform::Settings::instance().setValue(platform::Settings::DataDir, dir_.path());
}

void TestSharedObjects::init() {
    ParametersManager::resetForTests();
    platform::LocalStore& store = SharedObjectManager::readSO();
    for (const QString& key : store.keys())
        store.remove(key);
    QVERIFY(SharedObjectManager::flushSO());
}

QString TestSharedObjects::readInNextRun(const QString& directory) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PARLIVO_DATA_DIR"), dir_.path());
    p.setProcessEnvironment(env);
    p.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--store-child"), directory});
    if (!p.waitForFinished(30000) || p.exitCode() != 0) return QStringLiteral("child failed");
    return QString::fromUtf8(p.readAllStandardOutput());
}

void TestSharedObjects::flagKeptPerMeetingAcrossRuns_data() {
    QTest::addColumn<QString>("directory");
    QTest::addColumn<bool>("listening");
    QTest::newRow("off") << "/meeting/one" << false;
    QTest::newRow("on") << "/meeting/one" << true;
    QTest::newRow("directory that looks like a way out") << "../../x" << false;
    QTest::newRow("no directory parameter") << "" << false;
}

void TestSharedObjects::flagKeptPerMeetingAcrossRuns() {
    QFETCH(QString, directory);
    QFETCH(bool, listening);
    if (!directory.isEmpty()) ParametersManager::params().insert("directory", directory);
    SharedObjectManager::getMeetingStateSO()[SharedObjectManager::IS_LISTENING_ON_CONFERENCE] = listening;
    QVERIFY(SharedObjectManager::flushSO());

    QCOMPARE(readInNextRun(directory), listening ? QStringLiteral("true") : QStringLiteral("false"));
    // Another meeting finds nothing of it.
    QCOMPARE(readInNextRun(directory + "/other"), QStringLiteral("absent"));
    ParametersManager::params().insert("directory", directory + "/other");
    QVERIFY(
        !SharedObjectManager::getMeetingStateSO().contains(SharedObjectManager::IS_LISTENING_ON_CONFERENCE));
    // The store holds exactly one document, in the data directory.
    QCOMPARE(QDir(dir_.path()).entryList(QDir::Files), QStringList{"corvani.json"});
}

void TestSharedObjects::recordsCreatedEmptyAndDistinct() {
    ParametersManager::params().insert("directory", "/d");
    QVERIFY(!SharedObjectManager::readSO().contains("/d"));
    QVariantMap& meeting = SharedObjectManager::getMeetingStateSO();
    QVERIFY(meeting.isEmpty());
    QVERIFY(SharedObjectManager::readSO().contains("/d"));
    QVariantMap& global = SharedObjectManager::getGlobalSO();
    QVERIFY(global.isEmpty());
    QVERIFY(&meeting != &global);
    meeting[SharedObjectManager::IS_LISTENING_ON_CONFERENCE] = true;
    QVERIFY(SharedObjectManager::getGlobalSO().isEmpty());
    // The same record again, with the change in it.
    QCOMPARE(&SharedObjectManager::getMeetingStateSO(), &meeting);
    QCOMPARE(SharedObjectManager::readSO().recordValue("/d").value("isListeningOnConference"),
             QVariant(true));
    QCOMPARE(SharedObjectManager::readSO().keys(), (QStringList{"/d", "pvGlobal1"}));
}

void TestSharedObjects::storeIsTheCorvaniStore() {
    QCOMPARE(SharedObjectManager::getInstance(), SharedObjectManager::getInstance());
    QCOMPARE(&SharedObjectManager::readSO(), &platform::LocalStore::getLocal("corvani"));
    QCOMPARE(SharedObjectManager::readSO().name(), QStringLiteral("corvani"));
}

int main(int argc, char** argv) {
    if (argc >= 2 && qstrcmp(argv[1], "--store-child") == 0) return childMain(argc, argv);
    QCoreApplication app(argc, argv);
    TestSharedObjects test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_sharedobjects.moc"
