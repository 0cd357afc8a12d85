// The "Connection" panel in the real shell: opened from the info screen (a tablet's callout content
// too), it shows the figures of the meeting connected over loopback and closes with its button.

#include "EventLoop.h"
#include "LoopbackMediaServer.h"
#include "ScreenHost.h"
#include "UiInput.h"

#include "component/navigator/ScreenCatalogue.h"
#include "component/navigator/ViewNavigator.h"
#include "model/StreamViewerModelLocator.h"
#include "model/domain/Meeting.h"
#include "rtmp/client/MediaConnection.h"
#include "utilities/ParametersManager.h"
#include "views/info/CConnectionPanel.h"

#include <QQmlExtensionPlugin>
#include <QtTest>

Q_IMPORT_QML_PLUGIN(ParlivoPlugin)

class TestConnectionPanel : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { testsupport::initTestProgram(); }
    void init() { testsupport::resetState(); }
    void cleanup() {
        StreamViewerModelLocator::destroy();
        testsupport::settle();
        testsupport::resetState();
    }
    void linesWithoutAMeeting();
    void openedFromTheInfoScreen_data();
    void openedFromTheInfoScreen();
};

void TestConnectionPanel::linesWithoutAMeeting() {
    QCOMPARE(CConnectionPanel::linesFor({}), QStringList{"Not in a meeting"});
    const QVariantMap lost{{"protocol", "rtmps"},
                           {"host", "h"},
                           {"port", "443"},
                           {"objectEncoding", "AMF0"},
                           {"secondsSinceJoined", 125},
                           {"losses", 2},
                           {"rejoins", 1},
                           {"lossList", QVariantList{QVariantMap{{"rejoinMs", 5000}, {"rejoined", true}},
                                                     QVariantMap{{"rejoinMs", 2500}, {"rejoined", false}}}},
                           {"roundTripMs", -1}};
    const QStringList lines = CConnectionPanel::linesFor(lost);
    QCOMPARE(lines.value(0), QString("rtmps to h, port 443"));
    QCOMPARE(lines.value(2), QString("Joined 2 min 5 s ago"));
    QCOMPARE(lines.value(3), QString("Losses 2, rejoins 1 (5.0 s, 2.5 s so far)"));
    QCOMPARE(lines.value(4), QString("Round trip not measured yet"));
    QCOMPARE(lines.value(5), QString("Shared screen: none"));
    QCOMPARE(lines.value(6), QString("Audio: off"));
}

void TestConnectionPanel::openedFromTheInfoScreen_data() {
    QTest::addColumn<QString>("profile");
    QTest::newRow("phone") << "phone";
    QTest::newRow("ipad") << "ipad";
}

void TestConnectionPanel::openedFromTheInfoScreen() {
    QFETCH(QString, profile);
    testsupport::useDevice(profile);
    testsupport::LoopbackMediaServer server;
    ParametersManager::setParamsFromQueryString(QString::fromUtf8(server.settings()));
    testsupport::Shell shell;
    auto* panel = testsupport::findAs<CConnectionPanel>(shell.window(), "connectionPanel");
    QVERIFY(panel && !panel->isVisible());
    StreamViewerModelLocator::getInstance();
    QTRY_VERIFY_WITH_TIMEOUT(StreamViewerModelLocator::getCurrentMeeting()->netConnection()->connected(),
                             10000);

    ViewNavigator* home = shell.stack(0);
    home->pushView(ScreenCatalogue::INFO);
    testsupport::settle();
    QQuickItem* button = testsupport::find(shell.window(), "connectionButton");
    QVERIFY(button && button->isVisible());
    testsupport::tap(shell.window(), button);
    QVERIFY(panel->isOpen() && panel->isVisible());
    const QString first = QStringLiteral("rtmp to 127.0.0.1, port %1").arg(server.port());
    QCOMPARE(panel->lines().value(0), first);
    QVERIFY(panel->lines().value(2).startsWith("Joined "));
    // the lines on the screen are the panel's
    QTRY_COMPARE_WITH_TIMEOUT(
        testsupport::find(shell.window(), "connectionLine")->property("text").toString(), first, 2000);
    testsupport::screenshot(shell.window(), "connection-panel-" + profile);
    testsupport::tap(shell.window(), testsupport::find(shell.window(), "connectionCloseButton"));
    QVERIFY(!panel->isOpen() && !panel->isVisible());
}

QTEST_MAIN(TestConnectionPanel)
#include "tst_connection_panel.moc"
