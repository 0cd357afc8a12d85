// The local store across processes: this binary re-executes itself with "--store-child <mode> ..." to
// read, write or flush in a loop from a second process.

#include "platform/LocalStore.h"
#include "platform/Settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <cstdio>

using platform::LocalStore;

namespace {

QByteArray compactJson(const QVariantMap& map) {
    return QJsonDocument(QJsonObject::fromVariantMap(map)).toJson(QJsonDocument::Compact);
}

int childMain(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList a = app.arguments(); // program, --store-child, mode, store, ...
    const QString mode = a.value(2);
    LocalStore& store = LocalStore::getLocal(a.value(3));
    if (mode == QLatin1String("read")) {
        const QByteArray out =
            store.contains(a.value(4)) ? compactJson(store.recordValue(a.value(4))) : "absent";
        std::fwrite(out.constData(), 1, size_t(out.size()), stdout);
        return 0;
    }
    if (mode == QLatin1String("write-and-return")) {
        store.record(a.value(4)).insert(a.value(5), a.value(6));
        return 0; // no flush: the application object's end must write it
    }
    if (mode == QLatin1String("write-and-quit")) {
        store.record(a.value(4)).insert(a.value(5), a.value(6));
        QTimer::singleShot(0, &app, &QCoreApplication::quit);
        return app.exec();
    }
    if (mode == QLatin1String("flush-loop")) {
        for (qint64 i = 0;; ++i) {
            QVariantMap& r = store.record(QStringLiteral("k"));
            r.insert(QStringLiteral("i"), i);
            // Large enough that a kill often lands in the middle of a write.
            r.insert(QStringLiteral("pad"), QString(200000 + int(i % 997), QChar(u'a' + int(i % 26))));
            if (!store.flush()) return 2;
            std::printf("flushed %lld\n", static_cast<long long>(i));
            std::fflush(stdout);
        }
    }
    return 3;
}

} // namespace

class TestLocalStore : public QObject {
    Q_OBJECT
private slots:
    void init();
    void valueReadBackBySecondProcess_data();
    void valueReadBackBySecondProcess();
    void unflushedChangesWrittenAtExit_data();
    void unflushedChangesWrittenAtExit();
    void keysStayKeys_data();
    void keysStayKeys();
    void storeNamesCannotReachPaths_data();
    void storeNamesCannotReachPaths();
    void recordCreatedEmptyIsNotWrittenUntilFlush();
    void corruptFileIsMovedAsideAndStoreStartsEmpty_data();
    void corruptFileIsMovedAsideAndStoreStartsEmpty();
    void killedWriterNeverLeavesUnparsableFile_data();
    void killedWriterNeverLeavesUnparsableFile();

private:
    QString runChild(const QStringList& args);
    std::unique_ptr<QTemporaryDir> dir_;
};

void TestLocalStore::init() {
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
    platform::Settings::instance().setValue(platform::Settings::DataDir, dir_->path());
}

QString TestLocalStore::runChild(const QStringList& args) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PARLIVO_DATA_DIR"), dir_->path());
    p.setProcessEnvironment(env);
    p.start(QCoreApplication::applicationFilePath(), QStringList{QStringLiteral("--store-child")} + args);
    if (!p.waitForFinished(30000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return QStringLiteral("child failed: ") + QString::fromUtf8(p.readAllStandardError());
    return QString::fromUtf8(p.readAllStandardOutput());
}

void TestLocalStore::valueReadBackBySecondProcess_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<QVariantMap>("record");
    QTest::addColumn<QString>("expected");
    QTest::newRow("flag") << "/meeting/a" << QVariantMap{{"isListeningOnConference", false}}
                          << R"({"isListeningOnConference":false})";
    QTest::newRow("number") << "pvGlobal1" << QVariantMap{{"n", 42}, {"x", 3.5}} << R"({"n":42,"x":3.5})";
    QTest::newRow("text") << "k" << QVariantMap{{"t", QString::fromUtf8("é \"q\" / \\ &=")}}
                          << QString::fromUtf8(R"({"t":"é \"q\" / \\ &="})");
    QTest::newRow("nested") << "k" << QVariantMap{{"m", QVariantMap{{"l", QVariantList{1, "x", true}}}}}
                            << R"({"m":{"l":[1,"x",true]}})";
    QTest::newRow("empty record") << "/d/r" << QVariantMap() << "{}";
}

void TestLocalStore::valueReadBackBySecondProcess() {
    QFETCH(QString, key);
    QFETCH(QVariantMap, record);
    QFETCH(QString, expected);
    {
        LocalStore store(QStringLiteral("corvani"));
        store.setRecord(key, record);
        QVERIFY(store.flush());
        QVERIFY(!store.isDirty());
    }
    QCOMPARE(runChild({QStringLiteral("read"), QStringLiteral("corvani"), key}), expected);
    QCOMPARE(runChild({QStringLiteral("read"), QStringLiteral("corvani"), QStringLiteral("/other")}),
             QStringLiteral("absent"));
}

void TestLocalStore::unflushedChangesWrittenAtExit_data() {
    QTest::addColumn<QString>("mode");
    QTest::newRow("application object destroyed") << "write-and-return";
    QTest::newRow("event loop quit") << "write-and-quit";
}

void TestLocalStore::unflushedChangesWrittenAtExit() {
    QFETCH(QString, mode);
    QCOMPARE(runChild({mode, QStringLiteral("corvani"), QStringLiteral("/d"), QStringLiteral("f"),
                       QStringLiteral("v")}),
             QString());
    LocalStore store(QStringLiteral("corvani"));
    QCOMPARE(store.recordValue(QStringLiteral("/d")), (QVariantMap{{"f", "v"}}));
}

void TestLocalStore::keysStayKeys_data() {
    QTest::addColumn<QString>("key");
    QTest::newRow("directory") << "/d/r";
    QTest::newRow("parent escape") << "../../x";
    QTest::newRow("dot dot") << "..";
    QTest::newRow("empty") << "";
    QTest::newRow("absolute path") << "/etc/passwd";
    QTest::newRow("backslashes") << "..\\..\\x";
    QTest::newRow("percent dots") << "%2e%2e/%2e%2e/x";
    QTest::newRow("nul inside") << QString::fromUtf16(u"a\u0000b", 3);
}

void TestLocalStore::keysStayKeys() {
    QFETCH(QString, key);
    const QString dataDir = dir_->filePath(QStringLiteral("a/b/data"));
    {
        LocalStore store(QStringLiteral("corvani"), dataDir);
        store.record(key).insert(QStringLiteral("v"), 1);
        QVERIFY(store.flush());
    }
    // The one document is the only file anywhere under the temporary directory.
    QStringList files;
    QDirIterator it(dir_->path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next();
    QCOMPARE(files, QStringList{dataDir + QStringLiteral("/corvani.json")});

    LocalStore again(QStringLiteral("corvani"), dataDir);
    QCOMPARE(again.keys(), QStringList{key});
    QCOMPARE(again.recordValue(key).value(QStringLiteral("v")).toInt(), 1);
}

void TestLocalStore::storeNamesCannotReachPaths_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("fileName"); // empty: a hashed name is expected
    QTest::newRow("plain") << "corvani"
                           << "corvani.json";
    QTest::newRow("plain with digits") << "pvGlobal1"
                                       << "pvGlobal1.json";
    QTest::newRow("slash") << "a/b"
                           << "";
    QTest::newRow("parent") << "../x"
                            << "";
    QTest::newRow("dot") << "."
                         << "";
    QTest::newRow("empty") << ""
                           << "";
    QTest::newRow("long") << QString(65, QLatin1Char('a')) << "";
}

void TestLocalStore::storeNamesCannotReachPaths() {
    QFETCH(QString, name);
    QFETCH(QString, fileName);
    const QString actual = LocalStore::fileNameFor(name);
    if (!fileName.isEmpty()) {
        QCOMPARE(actual, fileName);
    } else {
        QVERIFY2(QRegularExpression(QStringLiteral("^[0-9a-f]{64}\\.h\\.json$")).match(actual).hasMatch(),
                 qPrintable(actual));
    }
    LocalStore store(name, dir_->path());
    QCOMPARE(QFileInfo(store.filePath()).absolutePath(), QFileInfo(dir_->path()).absoluteFilePath());
    store.record(QStringLiteral("k"));
    QVERIFY(store.flush());
    QVERIFY(QFile::exists(dir_->filePath(actual)));
}

void TestLocalStore::recordCreatedEmptyIsNotWrittenUntilFlush() {
    LocalStore& store = LocalStore::getLocal(QStringLiteral("fresh"));
    QCOMPARE(&LocalStore::getLocal(QStringLiteral("fresh")), &store);
    QVERIFY(!store.contains(QStringLiteral("/m")));
    QVariantMap& record = store.record(QStringLiteral("/m"));
    QVERIFY(record.isEmpty());
    QVERIFY(store.contains(QStringLiteral("/m")));
    QVERIFY(!QFile::exists(store.filePath()));
    record.insert(QStringLiteral("isListeningOnConference"), true);
    QCOMPARE(&store.record(QStringLiteral("/m")), &record); // same record, not a copy
    QVERIFY(store.flush());
    LocalStore reread(QStringLiteral("fresh"), dir_->path());
    QCOMPARE(reread.recordValue(QStringLiteral("/m")), (QVariantMap{{"isListeningOnConference", true}}));
}

void TestLocalStore::corruptFileIsMovedAsideAndStoreStartsEmpty_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("empty file") << QByteArray();
    QTest::newRow("not json") << QByteArray("hello");
    QTest::newRow("truncated") << QByteArray(R"({"format":1,"records":{"/d":{"a":)");
    QTest::newRow("array root") << QByteArray("[]");
    QTest::newRow("records not an object") << QByteArray(R"({"format":1,"records":[]})");
    QTest::newRow("record not an object") << QByteArray(R"({"format":1,"records":{"/d":5}})");
    QTest::newRow("unknown format") << QByteArray(R"({"format":2,"records":{}})");
    QTest::newRow("binary") << QByteArray("\x00\xff\xfe{\x01", 5);
    QTest::newRow("oversized") << QByteArray(LocalStore::kMaxDocumentBytes + 1, ' ');
}

void TestLocalStore::corruptFileIsMovedAsideAndStoreStartsEmpty() {
    QFETCH(QByteArray, content);
    const QString path = dir_->filePath(QStringLiteral("corvani.json"));
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
    }
    LocalStore store(QStringLiteral("corvani"));
    QVERIFY(store.keys().isEmpty());
    QVERIFY(!QFile::exists(path));
    const QStringList aside =
        QDir(dir_->path()).entryList({QStringLiteral("corvani.json.corrupt-*")}, QDir::Files);
    QCOMPARE(aside.size(), 1);
    QFile kept(dir_->filePath(aside.first()));
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QVERIFY(kept.readAll() == content);

    store.record(QStringLiteral("/d")).insert(QStringLiteral("a"), 1);
    QVERIFY(store.flush());
    LocalStore reread(QStringLiteral("corvani"));
    QCOMPARE(reread.keys(), QStringList{"/d"});
}

void TestLocalStore::killedWriterNeverLeavesUnparsableFile_data() {
    QTest::addColumn<int>("flushesBeforeKill");
    QTest::newRow("after 1") << 1;
    QTest::newRow("after 4") << 4;
    QTest::newRow("after 9") << 9;
    QTest::newRow("after 17") << 17;
    QTest::newRow("after 30") << 30;
}

void TestLocalStore::killedWriterNeverLeavesUnparsableFile() {
    QFETCH(int, flushesBeforeKill);
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PARLIVO_DATA_DIR"), dir_->path());
    p.setProcessEnvironment(env);
    QByteArray output;
    qint64 lastReported = -1;
    const auto readLines = [&] {
        output += p.readAllStandardOutput();
        qsizetype nl;
        while ((nl = output.indexOf('\n')) >= 0) {
            const QByteArray line = output.left(nl);
            output.remove(0, nl + 1);
            if (line.startsWith("flushed ")) lastReported = line.mid(8).toLongLong();
        }
    };
    connect(&p, &QProcess::readyReadStandardOutput, this, readLines);
    p.start(QCoreApplication::applicationFilePath(),
            {QStringLiteral("--store-child"), QStringLiteral("flush-loop"), QStringLiteral("corvani")});
    QVERIFY(p.waitForStarted(10000));
    QTRY_VERIFY_WITH_TIMEOUT(lastReported + 1 >= flushesBeforeKill, 60000);
    p.kill(); // SIGKILL
    QVERIFY(p.waitForFinished(10000));
    QCOMPARE(p.exitStatus(), QProcess::CrashExit);
    readLines(); // what the child wrote before it died
    // The last reported flush is on disk; the next one may have been committed before its line was written.
    const qint64 seen = lastReported;

    QFile f(dir_->filePath(QStringLiteral("corvani.json")));
    QVERIFY(f.open(QIODevice::ReadOnly));
    const auto records = LocalStore::parse(f.readAll());
    QVERIFY2(records.has_value(), "the document left behind does not parse");
    const QVariantMap k = records->at(QStringLiteral("k"));
    const qint64 i = k.value(QStringLiteral("i")).toLongLong();
    QVERIFY2(i >= seen && i <= seen + 1, qPrintable(QStringLiteral("i=%1 seen=%2").arg(i).arg(seen)));
    QCOMPARE(k.value(QStringLiteral("pad")).toString().size(), 200000 + int(i % 997));
}

int main(int argc, char** argv) {
    if (argc >= 2 && qstrcmp(argv[1], "--store-child") == 0) return childMain(argc, argv);
    QCoreApplication app(argc, argv);
    TestLocalStore test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_localstore.moc"
