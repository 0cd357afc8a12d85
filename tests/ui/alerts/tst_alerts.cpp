// The pop-ups: the one-button alert and its answer before it closes, the two leave confirmations, the
// warning panel's sizes by device class and orientation, and the disconnection notice following the
// orientation while it is open; each drawn per device class and orientation.

#include "EventLoop.h"
#include "ScreenHost.h"
#include "UiInput.h"

#include "component/alert/CDisconnectedPopup.h"
#include "component/alert/CNativeAlert.h"
#include "component/alert/CWarningPopup.h"

#include <QQmlExtensionPlugin>
#include <QtTest>

Q_IMPORT_QML_PLUGIN(ParlivoPlugin)

using platform::Orientation;

namespace {

// A window with an owner screen and one pop-up of `type`, sized to the stage.
struct PopupWindow {
    explicit PopupWindow(const QString& type, const QString& properties = QString())
        : w(QString("Item { Rectangle { anchors.fill: parent; color: '#335577' }\n %1 { objectName: 'popup'; "
                    "%2 } }")
                .arg(type, properties),
            platform::DeviceInfo::instance().stageSize().toSize()) {
        popup = testsupport::findAs<CPopup>(&w.view, "popup");
        if (popup) {
            popup->setWidth(w.view.width());
            popup->setHeight(w.view.height());
        }
    }
    testsupport::QmlWindow w;
    CPopup* popup = nullptr;
};

} // namespace

class TestAlerts : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { testsupport::initTestProgram(); }
    void init() { testsupport::resetState(); }
    void cleanup() { testsupport::resetState(); }

    void alertLabelWidth_data();
    void alertLabelWidth();
    void alertAnswersBeforeClosing();
    void alertNullMessageIsEmpty();
    void confirmations_data();
    void confirmations();
    void warningSizing_data();
    void warningSizing();
    void warningFollowsTheDeviceWhileOpen_data();
    void warningFollowsTheDeviceWhileOpen();
    void disconnectionNoticeFollowsOrientationWhileOpen();
    void screenshots_data();
    void screenshots();
};

void TestAlerts::alertLabelWidth_data() {
    QTest::addColumn<int>("length");
    QTest::addColumn<int>("dpi");
    QTest::addColumn<double>("width");
    QTest::newRow("60 characters at 320: narrow") << 60 << 320 << 372.0;
    QTest::newRow("60 characters at 160: wide") << 60 << 160 << 250.0;
    QTest::newRow("99 at 320: narrow") << 99 << 320 << 372.0;
    QTest::newRow("100 at 320: wide") << 100 << 320 << 500.0;
    QTest::newRow("74 at 240: narrow") << 74 << 240 << 279.0;
    QTest::newRow("75 at 240: wide") << 75 << 240 << 375.0;
    QTest::newRow("49 at 160: narrow") << 49 << 160 << 186.0;
}

void TestAlerts::alertLabelWidth() {
    QFETCH(int, length);
    QFETCH(int, dpi);
    QFETCH(double, width);
    QCOMPARE(CNativeAlert::labelWidthFor(length, dpi), width);
}

void TestAlerts::alertAnswersBeforeClosing() {
    PopupWindow pw("NativeAlert", "message: 'Your account is ready.'");
    auto* alert = qobject_cast<CNativeAlert*>(pw.popup);
    QVERIFY(alert);
    QList<bool> openWhenAnswered;
    connect(alert, &CPopup::popupClose, this, [&] { openWhenAnswered << alert->isOpen(); });
    alert->ok(); // not open yet: OK does not answer
    QVERIFY(openWhenAnswered.isEmpty());
    alert->open(pw.w.root());
    QCOMPARE(testsupport::find(&pw.w.view, "alertLabel")->property("text").toString(),
             QString("Your account is ready."));
    auto* panel = testsupport::find(&pw.w.view, "alertPanel");
    auto* label = testsupport::find(&pw.w.view, "alertLabel");
    QCOMPARE(panel->width(), alert->labelWidth() + 140);
    QCOMPARE(panel->height(), 210 + label->height());
    testsupport::tap(&pw.w.view, testsupport::find(&pw.w.view, "okButton"));
    QCOMPARE(openWhenAnswered, QList<bool>{true});
    QVERIFY(!alert->isOpen());
    alert->setLabel("Replaced while shown");
    QCOMPARE(alert->message(), QString("Replaced while shown"));
}

void TestAlerts::alertNullMessageIsEmpty() {
    CNativeAlert alert;
    alert.setMessage(QString());
    QVERIFY(!alert.message().isNull());
    QCOMPARE(alert.message(), QString(""));
}

void TestAlerts::confirmations_data() {
    QTest::addColumn<QString>("device");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("confirm");
    QTest::newRow("tablet") << "ipad"
                            << "IpadConfirmationPopup"
                            << "okButton";
    QTest::newRow("phone") << "phone"
                           << "CancelPopup"
                           << "confirmButton";
}

void TestAlerts::confirmations() {
    QFETCH(QString, device);
    QFETCH(QString, type);
    QFETCH(QString, confirm);
    testsupport::useDevice(device);
    PopupWindow pw(type);
    QVERIFY(pw.popup);
    QSignalSpy answers(pw.popup, &CPopup::popupClose);
    pw.popup->open(pw.w.root());
    QCOMPARE(qobject_cast<CConfirmationPopup*>(pw.popup)->question(),
             QString("Are you sure you want to leave the meeting?"));
    if (device == "ipad")
        QCOMPARE(testsupport::find(&pw.w.view, "confirmationPanel")->size(), QSizeF(286, 146));
    testsupport::screenshot(&pw.w.view, "alert-" + type + "-" + device);
    testsupport::tap(&pw.w.view, testsupport::find(&pw.w.view, confirm));
    QCOMPARE(answers.count(), 1);
    QVERIFY(pw.popup->isOpen()); // the owner closes it
    testsupport::tap(&pw.w.view, testsupport::find(&pw.w.view, "cancelButton"));
    QVERIFY(!pw.popup->isOpen());
    QCOMPARE(answers.count(), 1);                           // cancel gives no answer
    qobject_cast<CConfirmationPopup*>(pw.popup)->confirm(); // closed: no answer
    QCOMPARE(answers.count(), 1);
}

void TestAlerts::warningSizing_data() {
    QTest::addColumn<bool>("tablet");
    QTest::addColumn<bool>("portrait");
    QTest::addColumn<int>("dpi");
    QTest::addColumn<QSizeF>("panel");
    QTest::addColumn<QSizeF>("texts"); // header width, body width
    QTest::addColumn<QString>("headerStyle");
    QTest::newRow("phone portrait 320")
        << false << true << 320 << QSizeF(544, 204) << QSizeF(520, 480) << "helveticaFontWhite30Bold";
    QTest::newRow("phone landscape 320")
        << false << false << 320 << QSizeF(355, 268) << QSizeF(320, 310) << "helveticaFontWhite30Bold";
    QTest::newRow("phone portrait 240")
        << false << true << 240 << QSizeF(408, 153) << QSizeF(390, 360) << "helveticaFontWhite30Bold";
    QTest::newRow("tablet portrait") << true << true << 160 << QSizeF(415, 139) << QSizeF(360, 360)
                                     << "helveticaFontWhite30BoldIpad";
    QTest::newRow("tablet landscape, fixed units")
        << true << false << 240 << QSizeF(415, 139) << QSizeF(360, 360) << "helveticaFontWhite30BoldIpad";
}

void TestAlerts::warningSizing() {
    QFETCH(bool, tablet);
    QFETCH(bool, portrait);
    QFETCH(int, dpi);
    QFETCH(QSizeF, panel);
    QFETCH(QSizeF, texts);
    QFETCH(QString, headerStyle);
    const CWarningPopup::Sizing s = CWarningPopup::sizingFor(tablet, portrait, dpi);
    QCOMPARE(QSizeF(s.panelWidth, s.panelHeight), panel);
    QCOMPARE(QSizeF(s.headerWidth, s.bodyWidth), texts);
    QCOMPARE(s.headerStyle, headerStyle);
    QCOMPARE(s.bodyStyle, tablet ? QString("helveticaFontWhite24Ipad") : QString("helveticaFontWhite24"));
    QCOMPARE(s.insetLeft, tablet ? 36.0 : -1.0);
    QCOMPARE(s.insetTop, tablet ? 16.0 : -1.0);
}

void TestAlerts::warningFollowsTheDeviceWhileOpen_data() {
    QTest::addColumn<QString>("device");
    QTest::addColumn<QSizeF>("portrait");
    QTest::addColumn<QSizeF>("landscape");
    QTest::newRow("phone resizes") << "phone" << QSizeF(544, 204) << QSizeF(355, 268);
    QTest::newRow("tablet stays") << "ipad" << QSizeF(415, 139) << QSizeF(415, 139);
}

void TestAlerts::warningFollowsTheDeviceWhileOpen() {
    QFETCH(QString, device);
    QFETCH(QSizeF, portrait);
    QFETCH(QSizeF, landscape);
    testsupport::useDevice(device);
    PopupWindow pw("WarningPopup", "bodyText: 'Please double-check your meeting ID.'");
    auto* wp = qobject_cast<CWarningPopup*>(pw.popup);
    QVERIFY(wp);
    wp->setPosition(QPointF(40, 300));
    wp->open(pw.w.root());
    auto* container = testsupport::find(&pw.w.view, "container");
    QCOMPARE(container->size(), portrait);
    QCOMPARE(testsupport::find(&pw.w.view, "labelHeader")->property("horizontalAlignment").toInt(),
             int(Qt::AlignLeft));
    testsupport::useDevice(device, Orientation::RotatedLeft);
    QCOMPARE(wp->currentState(), QString("landscape"));
    QCOMPARE(container->size(), landscape);
    testsupport::useDevice(device, Orientation::UpsideDown);
    QCOMPARE(wp->currentState(), QString("portrait"));
    wp->close();
    testsupport::useDevice(device, Orientation::RotatedRight);
    QCOMPARE(wp->currentState(), QString("portrait")); // closed: no longer following
    wp->destroy();
    wp->open(pw.w.root());
    testsupport::useDevice(device, Orientation::Default);
    testsupport::useDevice(device, Orientation::RotatedLeft);
    QCOMPARE(wp->currentState(), QString("portrait")); // destroyed: follows nothing
}

void TestAlerts::disconnectionNoticeFollowsOrientationWhileOpen() {
    PopupWindow pw("DisconnectedPopup");
    auto* notice = qobject_cast<CDisconnectedPopup*>(pw.popup);
    QVERIFY(notice);
    QCOMPARE(notice->message(), QString("Oh, no! You Were Disconnected. Attempting to Rejoin Meeting."));
    notice->open(pw.w.root());
    QCOMPARE(notice->state(), QString("portrait"));
    auto* icon = testsupport::find(&pw.w.view, "disconnectIcon");
    const double portraitIconY = icon->y();
    testsupport::useDevice("phone", Orientation::RotatedRight);
    QCOMPARE(notice->state(), QString("landscape"));
    QCOMPARE(notice->width(), 1334.0);
    QVERIFY(icon->y() != portraitIconY); // laid out again
    testsupport::useDevice("phone", Orientation::UpsideDown);
    QCOMPARE(notice->state(), QString("portrait"));
    notice->close();
    testsupport::useDevice("phone", Orientation::RotatedLeft);
    QCOMPARE(notice->state(), QString("portrait"));
    QCOMPARE(icon->property("source").toUrl().toString(),
             QString("qrc:/assets/mobile/bg-disconnect-icon@2x.png"));
    testsupport::useDevice("ipad");
    QCOMPARE(notice->iconSource(), QString("qrc:/assets/mobile/bg-disconnect-icon.png"));
}

void TestAlerts::screenshots_data() {
    QTest::addColumn<QString>("device");
    QTest::addColumn<int>("orientation");
    QTest::newRow("phone-portrait") << "phone" << int(Orientation::Default);
    QTest::newRow("phone-landscape") << "phone" << int(Orientation::RotatedLeft);
    QTest::newRow("ipad-portrait") << "ipad" << int(Orientation::Default);
    QTest::newRow("ipad-landscape") << "ipad" << int(Orientation::RotatedLeft);
}

void TestAlerts::screenshots() {
    QFETCH(QString, device);
    QFETCH(int, orientation);
    const QString tag = QTest::currentDataTag();
    testsupport::useDevice(device, Orientation(orientation));
    {
        PopupWindow pw("NativeAlert", "message: 'Please double-check your Internet connection. If you still "
                                      "can not sign up, please contact us for support.'");
        pw.popup->open(pw.w.root());
        testsupport::screenshot(&pw.w.view, "alert-NativeAlert-" + tag);
    }
    {
        PopupWindow pw("DisconnectedPopup");
        pw.popup->open(pw.w.root());
        QCOMPARE(pw.popup->state(), platform::DeviceInfo::isPortrait(Orientation(orientation))
                                        ? QString("portrait")
                                        : QString("landscape"));
        testsupport::screenshot(&pw.w.view, "alert-DisconnectedPopup-" + tag);
    }
}

QTEST_MAIN(TestAlerts)
#include "tst_alerts.moc"
