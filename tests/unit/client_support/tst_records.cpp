#include "model/domain/ChatMessage.h"
#include "model/domain/MeetingHost.h"
#include "model/domain/Participant.h"
#include "model/domain/Question.h"
#include "platform/VirtualClock.h"
#include "utilities/ParametersManager.h"

#include <QMetaProperty>
#include <QSignalSpy>
#include <QtTest>

class TestRecords : public QObject {
    Q_OBJECT
private slots:
    void init() { ParametersManager::resetForTests(); }
    void participantName_data();
    void participantName();
    void elapsedLabel_data();
    void elapsedLabel();
    void questionAnnouncesEachFieldOnChangeOnly_data();
    void questionAnnouncesEachFieldOnChangeOnly();
    void chatMessageStartsUnblockedAndEmpty();
    void chatMessageObservableFields_data();
    void chatMessageObservableFields();
    void meetingHostReadsParametersAtEachCall_data();
    void meetingHostReadsParametersAtEachCall();
};

void TestRecords::participantName_data() {
    QTest::addColumn<QString>("firstName");
    QTest::addColumn<QString>("lastName");
    QTest::addColumn<QString>("name");
    QTest::newRow("first only") << "Ann"
                                << ""
                                << "Ann";
    QTest::newRow("first and last") << "Ann"
                                    << "Lee"
                                    << "Ann Lee";
    QTest::newRow("whole name in first") << "Ann Lee"
                                         << ""
                                         << "Ann Lee";
    QTest::newRow("last only") << ""
                               << "Lee"
                               << " Lee";
}

void TestRecords::participantName() {
    QFETCH(QString, firstName);
    QFETCH(QString, lastName);
    QFETCH(QString, name);
    const Participant p(firstName, lastName, "u1", "participant");
    QCOMPARE(p.getName(), name);
    // QML reads the same through the gadget's property.
    QCOMPARE(Participant::staticMetaObject.property(Participant::staticMetaObject.indexOfProperty("name"))
                 .readOnGadget(&p)
                 .toString(),
             name);
}

void TestRecords::elapsedLabel_data() {
    QTest::addColumn<qint64>("elapsedMs");
    QTest::addColumn<QString>("label");
    QTest::newRow("just now") << qint64(0) << "Less than a minute ago";
    QTest::newRow("59999") << qint64(59999) << "Less than a minute ago";
    QTest::newRow("60000") << qint64(60000) << "1 minute ago";
    QTest::newRow("119999") << qint64(119999) << "1 minute ago";
    QTest::newRow("120000") << qint64(120000) << "2 minutes ago";
    QTest::newRow("5 minutes and a bit") << qint64(5 * 60000 + 59999) << "5 minutes ago";
    QTest::newRow("a day") << qint64(24 * 3600000) << "1440 minutes ago";
}

void TestRecords::elapsedLabel() {
    QFETCH(qint64, elapsedMs);
    QFETCH(QString, label);
    platform::VirtualClock clock;
    Question q;
    q.setDate(clock.currentDateTime());
    clock.advance(elapsedMs);
    QCOMPARE(q.getElapsedLabel(), label);
}

void TestRecords::questionAnnouncesEachFieldOnChangeOnly_data() {
    QTest::addColumn<QByteArray>("property");
    QTest::addColumn<QVariant>("value");
    QTest::newRow("participantName") << QByteArray("participantName") << QVariant("Ann");
    QTest::newRow("question") << QByteArray("question") << QVariant("Why?");
    QTest::newRow("date") << QByteArray("date")
                          << QVariant(QDateTime(QDate(2026, 1, 1), QTime(9, 0), Qt::UTC));
    QTest::newRow("guid") << QByteArray("guid") << QVariant("g-1");
}

void TestRecords::questionAnnouncesEachFieldOnChangeOnly() {
    QFETCH(QByteArray, property);
    QFETCH(QVariant, value);
    Question q;
    const QMetaProperty meta = q.metaObject()->property(q.metaObject()->indexOfProperty(property));
    QVERIFY(meta.hasNotifySignal());
    QSignalSpy spy(&q, meta.notifySignal());
    QVERIFY(q.setProperty(property, value));
    QVERIFY(q.setProperty(property, value));
    QCOMPARE(spy.size(), 1);
    QCOMPARE(q.property(property), value);
}

void TestRecords::chatMessageStartsUnblockedAndEmpty() {
    ChatMessage m;
    QCOMPARE(m.clientBlocked(), false);
    QVERIFY(m.chatId().isNull());
    QVERIFY(m.participantName().isNull());
    QVERIFY(m.content().isNull());
    QVERIFY(m.clientId().isNull());
    QVERIFY(m.clientMeetingMode().isNull());
}

void TestRecords::chatMessageObservableFields_data() {
    QTest::addColumn<QByteArray>("property");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<bool>("observable");
    QTest::newRow("chatId") << QByteArray("chatId") << QVariant("c1") << false;
    QTest::newRow("participantName") << QByteArray("participantName") << QVariant("Ann") << true;
    QTest::newRow("content") << QByteArray("content") << QVariant("hello") << true;
    QTest::newRow("clientId") << QByteArray("clientId") << QVariant("17") << false;
    QTest::newRow("clientMeetingMode") << QByteArray("clientMeetingMode") << QVariant("host") << false;
    QTest::newRow("clientBlocked") << QByteArray("clientBlocked") << QVariant(true) << true;
}

void TestRecords::chatMessageObservableFields() {
    QFETCH(QByteArray, property);
    QFETCH(QVariant, value);
    QFETCH(bool, observable);
    ChatMessage m;
    const QMetaProperty meta = m.metaObject()->property(m.metaObject()->indexOfProperty(property));
    QVERIFY(meta.isValid());
    QCOMPARE(meta.hasNotifySignal(), observable);
    std::unique_ptr<QSignalSpy> spy;
    if (observable) spy = std::make_unique<QSignalSpy>(&m, meta.notifySignal());
    QVERIFY(m.setProperty(property, value));
    QCOMPARE(m.property(property), value);
    if (observable) {
        QCOMPARE(spy->size(), 1);
        m.setProperty(property, value); // unchanged: no announcement
        QCOMPARE(spy->size(), 1);
    }
}

void TestRecords::meetingHostReadsParametersAtEachCall_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("stored"); // "<missing>" for no entry
    QTest::addColumn<QString>("expected");
    QTest::newRow("photo missing") << "meetingHostPhotoURL"
                                   << "<missing>"
                                   << "assets/host-default-icon.jpg";
    QTest::newRow("photo empty") << "meetingHostPhotoURL"
                                 << ""
                                 << "assets/host-default-icon.jpg";
    QTest::newRow("photo set") << "meetingHostPhotoURL"
                               << "https://x.test/p.jpg"
                               << "https://x.test/p.jpg";
    QTest::newRow("logo missing") << "meetingHostLogoURL"
                                  << "<missing>"
                                  << "assets/corvani-logo.png";
    QTest::newRow("logo empty") << "meetingHostLogoURL"
                                << ""
                                << "assets/corvani-logo.png";
    QTest::newRow("logo set") << "meetingHostLogoURL"
                              << "l.png"
                              << "l.png";
    QTest::newRow("name missing") << "meetingHostName"
                                  << "<missing>"
                                  << "";
    QTest::newRow("name set") << "meetingHostName"
                              << "Ann Lee"
                              << "Ann Lee";
    QTest::newRow("title empty") << "meetingHostTitle"
                                 << ""
                                 << "";
    QTest::newRow("title set") << "meetingHostTitle"
                               << "CEO"
                               << "CEO";
}

void TestRecords::meetingHostReadsParametersAtEachCall() {
    QFETCH(QString, key);
    QFETCH(QString, stored);
    QFETCH(QString, expected);
    MeetingHost host; // made before the parameter is set: it must read at the call
    if (stored != "<missing>") ParametersManager::params().insert(key, stored);
    const QString getter = "get" + key.left(1).toUpper() + key.mid(1);
    QString result;
    QVERIFY(QMetaObject::invokeMethod(&host, getter.toLatin1().constData(), Q_RETURN_ARG(QString, result)));
    QCOMPARE(result, expected);
}

QTEST_GUILESS_MAIN(TestRecords)
#include "tst_records.moc"
