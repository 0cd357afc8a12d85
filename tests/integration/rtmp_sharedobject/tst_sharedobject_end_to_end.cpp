// Shared objects over real connections: the RTMP server on a loopback port, client connections in
// AMF0 and AMF3, remote shared objects on them, the server's registry behind.

#include "rtmp/StatusCodes.h"
#include "rtmp/client/MediaConnection.h"
#include "rtmp/client/RemoteSharedObject.h"
#include "rtmp/server/RtmpServer.h"

#include <QSignalSpy>
#include <QTest>
#include <memory>

using namespace rtmp;

namespace {

const QString kApp = QStringLiteral("meeting/room1");

AmfValue participants(const QStringList& names) {
    AmfValue list = AmfValue::strictArray();
    for (const QString& n : names)
        list.append(AmfValue::object({{"name", n}, {"id", n.toLower()}, {"meetingMode", "participant"}}));
    return list;
}

QStringList names(const QVariant& list) {
    QStringList out;
    for (const QVariant& entry : list.toList())
        out << entry.toMap().value("name").toString();
    return out;
}

} // namespace

class TestSharedObjectEndToEnd : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<RtmpServer> server_;
    QString address_;

    std::unique_ptr<MediaConnection> connectClient(AmfEncoding encoding) {
        auto c = std::make_unique<MediaConnection>();
        c->setObjectEncoding(encoding);
        QSignalSpy statuses(c.get(), &MediaConnection::status);
        if (!c->connect(address_, {QStringLiteral("Ann")})) return nullptr;
        if (!statuses.wait(10000) ||
            status::code(statuses[0][0].toMap()) != QLatin1String(status::kConnectSuccess))
            return nullptr;
        return c;
    }

private slots:
    void init() {
        server_ = std::make_unique<RtmpServer>();
        ListenerConfig config;
        QString error;
        const int id = server_->listen(config, &error);
        QVERIFY2(id >= 0, qPrintable(error));
        address_ = QStringLiteral("rtmp://127.0.0.1:%1/%2").arg(server_->port(id)).arg(kApp);
    }
    void cleanup() { server_.reset(); }

    void participantListAcrossEncodings_data() {
        QTest::addColumn<int>("encoding");
        QTest::newRow("amf0") << int(AmfEncoding::Amf0);
        QTest::newRow("amf3") << int(AmfEncoding::Amf3);
    }

    // The meeting's use: open, mark the slot dirty at the first sync, follow the server's updates.
    void participantListAcrossEncodings() {
        QFETCH(int, encoding);
        server_->sharedObjects().setClientWritable(kApp, "participantList", false);
        server_->setSharedSlot(kApp, "participantList", "participantList", participants({"Ann", "Bo"}));

        // As the meeting does it: the object is opened from inside the success report.
        auto connection = std::make_unique<MediaConnection>();
        connection->setObjectEncoding(AmfEncoding(encoding));
        QSharedPointer<RemoteSharedObject> so;
        QList<QStringList> seen;
        bool first = true;
        QObject::connect(
            connection.get(), &MediaConnection::status, connection.get(), [&](const QVariantMap& info) {
                if (status::code(info) != QLatin1String(status::kConnectSuccess)) return;
                so = RemoteSharedObject::getRemote("participantList", connection->uri(), false);
                QObject::connect(so.data(), &RemoteSharedObject::sync, so.data(), [&](const QVariantList&) {
                    if (first) {
                        first = false;
                        QVERIFY(so->setDirty("participantList"));
                        return;
                    }
                    seen << names(so->value("participantList"));
                });
                QVERIFY(so->connect(connection.get()));
            });
        QVERIFY(connection->connect(address_, {QStringLiteral("Ann")}));
        QTRY_VERIFY_WITH_TIMEOUT(so, 10000);
        QCOMPARE(connection->sessionEncoding(), AmfEncoding(encoding));
        QTRY_COMPARE_WITH_TIMEOUT(seen.size(), 1, 10000);
        QCOMPARE(seen[0], (QStringList{"Ann", "Bo"}));
        QVERIFY(so->isConnected());

        server_->setSharedSlot(kApp, "participantList", "participantList", participants({"Ann", "Bo", "Cy"}));
        QTRY_COMPARE_WITH_TIMEOUT(seen.size(), 2, 10000);
        QCOMPARE(seen[1], (QStringList{"Ann", "Bo", "Cy"}));
        // The client could not overwrite the server's list.
        QCOMPARE(server_->sharedObjects().slot(kApp, "participantList", "participantList"),
                 participants({"Ann", "Bo", "Cy"}));
    }

    // An AMF0 and an AMF3 client share one object; one leaves, and after a reconnect syncs afresh.
    void twoClientsAndReconnect() {
        auto c0 = connectClient(AmfEncoding::Amf0);
        auto c3 = connectClient(AmfEncoding::Amf3);
        QVERIFY(c0 && c3);
        RemoteSharedObject a("board", c0->uri(), false);
        RemoteSharedObject b("board", c3->uri(), false);
        QSignalSpy syncA(&a, &RemoteSharedObject::sync);
        QSignalSpy syncB(&b, &RemoteSharedObject::sync);
        QVERIFY(a.connect(c0.get()));
        QVERIFY(b.connect(c3.get()));
        QTRY_VERIFY_WITH_TIMEOUT(a.isConnected() && b.isConnected(), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(server_->sharedObjects().users(kApp, "board").size(), 2, 10000);

        QVERIFY(a.setProperty("topic", QStringLiteral("Q3 review")));
        QTRY_COMPARE_WITH_TIMEOUT(b.value("topic").toString(), QStringLiteral("Q3 review"), 10000);
        QVERIFY(b.setProperty("count", 7));
        QTRY_COMPARE_WITH_TIMEOUT(a.value("count").toInt(), 7, 10000);

        // The AMF0 client goes: the server forgets it as a user.
        c0->close();
        QTRY_COMPARE_WITH_TIMEOUT(server_->sharedObjects().users(kApp, "board").size(), 1, 10000);
        QVERIFY(!a.isConnected());

        // Meanwhile b changes the object; a new connection and the same object give the current state.
        QVERIFY(b.setProperty("count", 8));
        QTRY_COMPARE_WITH_TIMEOUT(server_->sharedObjects().slot(kApp, "board", "count").toInteger(),
                                  qint64(8), 10000);
        auto again = connectClient(AmfEncoding::Amf0);
        QVERIFY(again);
        syncA.clear();
        QVERIFY(a.connect(again.get()));
        QTRY_VERIFY_WITH_TIMEOUT(!syncA.isEmpty(), 10000);
        QCOMPARE(syncA[0][0].toList().value(0).toMap().value("code").toString(), QStringLiteral("clear"));
        QCOMPARE(a.value("count").toInt(), 8);
        QCOMPARE(a.value("topic").toString(), QStringLiteral("Q3 review"));

        // The last users leave: the temporary object goes.
        again.reset();
        c3.reset();
        QTRY_VERIFY_WITH_TIMEOUT(!server_->sharedObjects().contains(kApp, "board"), 10000);
    }
};

QTEST_GUILESS_MAIN(TestSharedObjectEndToEnd)
#include "tst_sharedobject_end_to_end.moc"
