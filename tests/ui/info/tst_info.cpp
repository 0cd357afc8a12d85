// The info screen and the profile frames: the real QML screen in an offscreen window inside a tabbed
// navigator, the meeting connected to an in-memory media server, the host's photo served over HTTP on
// loopback, driven by mouse events, with a screenshot per device class and orientation.

#include "EventLoop.h"
#include "MeetingParameters.h"
#include "Pictures.h"
#include "PipeNetwork.h"
#include "ScreenHost.h"

#include "model/StreamViewerModelLocator.h"
#include "platform/LocalStore.h"
#include "utilities/ParametersManager.h"
#include "utilities/SharedObjectManager.h"
#include "views/BaseView.h"

#include "component/alert/CPopup.h"
#include "component/navigator/TabbedViewNavigator.h"
#include "component/navigator/ViewNavigator.h"
#include "component/profile/CProfileImage.h"
#include "model/domain/Meeting.h"
#include "model/presentation/MainViewPresentationModel.h"
#include "platform/VirtualClock.h"
#include "views/info/CInfoView.h"

#include <QBuffer>
#include <QHttpServer>
#include <QHttpServerResponse>
#include <QPainter>
#include <QQmlComponent>
#include <QQmlExtensionPlugin>
#include <QtTest>
#include <memory>

Q_IMPORT_QML_PLUGIN(ParlivoPlugin)

Q_DECLARE_METATYPE(CInfoView::ListeningDecision)

namespace {
constexpr int kAbsent = -1;

// The meeting's listening entry as the next run of the application would read it from disk.
QVariant listeningOnDisk(const QTemporaryDir& dir) {
    platform::LocalStore fresh(QString(SharedObjectManager::STORE_NAME), dir.path());
    return fresh.recordValue(testsupport::kMeetingDirectory)
        .value(SharedObjectManager::IS_LISTENING_ON_CONFERENCE);
}

QVariant stored(int choice) {
    return choice == kAbsent ? QVariant() : QVariant(choice == 1);
}

QQuickItem* child(QObject* root, const char* name) {
    return root->findChild<QQuickItem*>(QLatin1String(name));
}

MainViewPresentationModel* model() {
    return StreamViewerModelLocator::getMainViewPresentationModel();
}

double units(double designUnits) {
    return designUnits * platform::DeviceInfo::instance().applicationDpi() / 320.0;
}

// A landscape photo: 300 x 200, four coloured quarters.
QByteArray photoPng() {
    QImage img(300, 200, QImage::Format_RGB32);
    QPainter p(&img);
    p.fillRect(0, 0, 150, 100, QColor(0xd0, 0x40, 0x40));
    p.fillRect(150, 0, 150, 100, QColor(0x40, 0xa0, 0x40));
    p.fillRect(0, 100, 150, 100, QColor(0x40, 0x60, 0xd0));
    p.fillRect(150, 100, 150, 100, QColor(0xe0, 0xc0, 0x30));
    p.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    img.save(&buffer, "PNG");
    return bytes;
}
} // namespace

class TestInfoView : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void listeningDecision_data();
    void listeningDecision();
    void listeningOnAddition_data();
    void listeningOnAddition();
    void switchByTouch();
    void texts_data();
    void texts();
    void nameWidth_data();
    void nameWidth();
    void hostPhoto_data();
    void hostPhoto();
    void fitToSquare_data();
    void fitToSquare();
    void smallFrameLoadsAnAddressOnce();
    void failedPhotoIsNotRetried();
    void joinButton_data();
    void joinButton();
    void leave_data();
    void leave();
    void rotationResizesTheOpenConfirmation();
    void screenshots_data();
    void screenshots();

private:
    // The meeting for `extra`, connected; then the screen shown in the first tab.
    CInfoView* start(const QString& extra = QString());
    void click(QQuickItem* item);

    QTemporaryDir storeDir_;
    QHttpServer http_;
    quint16 httpPort_ = 0;
    std::unique_ptr<platform::VirtualClock> clock_;
    std::unique_ptr<testsupport::PipeNetwork> net_;
    std::unique_ptr<QQmlEngine> engine_;
    std::unique_ptr<QObject> tabsRoot_;
    std::unique_ptr<testsupport::ScreenHost> window_;
    TabbedViewNavigator* tabs_ = nullptr;
    ViewNavigator* home_ = nullptr;
};

void TestInfoView::initTestCase() {
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    QVERIFY(storeDir_.isValid());
    testsupport::useStoreIn(storeDir_);
    const QByteArray png = photoPng();
    http_.route("/host.png", [png] { return QHttpServerResponse("image/png", png); });
    httpPort_ = http_.listen(QHostAddress::LocalHost, 0);
    QVERIFY(httpPort_ != 0);
    engine_ = std::make_unique<QQmlEngine>();
    engine_->addImportPath(QStringLiteral("qrc:/qt/qml"));
}

void TestInfoView::init() {
    testsupport::useDevice(QStringLiteral("phone"));
    testsupport::clearStore();
    clock_ = std::make_unique<platform::VirtualClock>();
    net_ = std::make_unique<testsupport::PipeNetwork>();
}

void TestInfoView::cleanup() {
    window_.reset();
    tabsRoot_.reset();
    tabs_ = nullptr;
    home_ = nullptr;
    StreamViewerModelLocator::destroy();
    testsupport::settle();
    net_.reset();
    clock_.reset();
}

CInfoView* TestInfoView::start(const QString& extra) {
    testsupport::meetingParameters(extra);
    MainViewPresentationModel* m = model();
    testsupport::settle();
    if (!m->connected()) qWarning("the meeting did not connect");
    window_ = std::make_unique<testsupport::ScreenHost>(engine_.get());
    // the tabs: the info screen is added to the first tab's stack, as the login screen puts it there
    QQmlComponent component(engine_.get());
    component.setData("import QtQuick\nimport Parlivo\n"
                      "TabbedViewNavigator {\n"
                      "  ViewNavigator { objectName: \"homeView\" }\n"
                      "  ViewNavigator { objectName: \"meetingView\" }\n"
                      "  ViewNavigator { objectName: \"participantView\" }\n"
                      "  ViewNavigator { objectName: \"chatView\" }\n"
                      "}\n",
                      QUrl(QStringLiteral("qrc:/test/tabs.qml")));
    tabsRoot_.reset(component.create());
    if (!tabsRoot_) {
        qWarning().noquote() << component.errorString();
        return nullptr;
    }
    tabs_ = qobject_cast<TabbedViewNavigator*>(tabsRoot_.get());
    tabs_->setParentItem(window_->window().contentItem());
    tabs_->setSize(window_->window().size());
    home_ = tabs_->navigatorAt(0);
    return window_->show<CInfoView>(QStringLiteral("InfoView"), home_);
}

void TestInfoView::click(QQuickItem* item) {
    QVERIFY(item);
    QVERIFY(item->isVisible());
    const QPoint at = item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
    QTest::mouseClick(item->window(), Qt::LeftButton, {}, at);
}

void TestInfoView::listeningDecision_data() {
    QTest::addColumn<int>("choice");
    QTest::addColumn<bool>("show");
    QTest::addColumn<bool>("hasStream");
    QTest::addColumn<CInfoView::ListeningDecision>("expected");
    using D = CInfoView::ListeningDecision;
    QTest::newRow("first run starts the audio") << kAbsent << true << false << D{true, false, true};
    QTest::newRow("stored on starts the audio") << 1 << true << false << D{true, false, true};
    QTest::newRow("stored on, audio already playing") << 1 << true << true << D{true, false, false};
    QTest::newRow("stored off: as laid out, enabled") << 0 << true << false << D{false, false, false};
    QTest::newRow("no listen button, first run") << kAbsent << false << false << D{false, true, false};
    QTest::newRow("no listen button, stored on") << 1 << false << false << D{false, true, false};
    QTest::newRow("no listen button, stored off") << 0 << false << true << D{false, true, false};
}

void TestInfoView::listeningDecision() {
    QFETCH(int, choice);
    QFETCH(bool, show);
    QFETCH(bool, hasStream);
    QFETCH(CInfoView::ListeningDecision, expected);
    const CInfoView::ListeningDecision d = CInfoView::decideListening(stored(choice), show, hasStream);
    QCOMPARE(d.setOn, expected.setOn);
    QCOMPARE(d.disable, expected.disable);
    QCOMPARE(d.startAudio, expected.startAudio);
}

void TestInfoView::listeningOnAddition_data() {
    QTest::addColumn<int>("choice");
    QTest::addColumn<bool>("show");
    QTest::addColumn<bool>("streamBefore");
    QTest::addColumn<bool>("checked");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<bool>("streamAfter");
    QTest::addColumn<int>("onDisk");
    QTest::newRow("first run: audio on at once, true stored")
        << kAbsent << true << false << true << true << true << 1;
    QTest::newRow("stored on") << 1 << true << false << true << true << true << 1;
    QTest::newRow("stored off: nothing starts, switch enabled")
        << 0 << true << false << false << true << false << 0;
    QTest::newRow("audio already playing: kept, nothing stored")
        << kAbsent << true << true << true << true << true << kAbsent;
    QTest::newRow("no listen button: disabled, no audio")
        << kAbsent << false << false << false << false << false << kAbsent;
    QTest::newRow("no listen button whatever is stored")
        << 1 << false << false << false << false << false << 1;
}

void TestInfoView::listeningOnAddition() {
    QFETCH(int, choice);
    QFETCH(bool, show);
    QFETCH(bool, streamBefore);
    QFETCH(bool, checked);
    QFETCH(bool, enabled);
    QFETCH(bool, streamAfter);
    QFETCH(int, onDisk);
    testsupport::meetingParameters();
    if (choice != kAbsent) {
        SharedObjectManager::getMeetingStateSO()[SharedObjectManager::IS_LISTENING_ON_CONFERENCE] =
            choice == 1;
        QVERIFY(SharedObjectManager::flushSO());
    }
    QPointer<rtmp::MediaStream> before;
    if (streamBefore) {
        testsupport::meetingParameters(
            QStringLiteral("showAudioListenButton=%1").arg(show ? "true" : "false"));
        model();
        testsupport::settle();
        QVERIFY(model()->connected());
        model()->createAudioStream();
        before = model()->audioNetStream();
        QVERIFY(before);
    }
    CInfoView* view = start(QStringLiteral("showAudioListenButton=%1").arg(show ? "true" : "false"));
    QVERIFY(view);
    QVERIFY(model()->connected());
    auto* toggle = child(view, "toggleSwitch");
    QCOMPARE(toggle->property("checked").toBool(), checked);
    QCOMPARE(toggle->isEnabled(), enabled);
    QCOMPARE(model()->audioNetStream() != nullptr, streamAfter);
    if (streamBefore) QCOMPARE(model()->audioNetStream(), before.data());
    QCOMPARE(listeningOnDisk(storeDir_), stored(onDisk));
}

void TestInfoView::switchByTouch() {
    CInfoView* view = start(QStringLiteral("showAudioListenButton=true"));
    QVERIFY(view);
    auto* toggle = child(view, "toggleSwitch");
    QVERIFY(toggle->property("checked").toBool());
    QVERIFY(model()->audioNetStream());
    click(toggle);
    QVERIFY(!toggle->property("checked").toBool());
    QVERIFY(!view->switchChecked());
    QVERIFY(!model()->audioNetStream());
    QCOMPARE(listeningOnDisk(storeDir_), QVariant(false));
    click(toggle);
    QVERIFY(toggle->property("checked").toBool());
    QVERIFY(model()->audioNetStream());
    QCOMPARE(listeningOnDisk(storeDir_), QVariant(true));
    // removed from the display: the switch no longer reaches the model or the store
    view->removedFromContainer();
    click(toggle);
    QVERIFY(model()->audioNetStream());
    QCOMPARE(listeningOnDisk(storeDir_), QVariant(true));
}

void TestInfoView::texts_data() {
    QTest::addColumn<QString>("query");
    QTest::addColumn<QStringList>("expected"); // name, title, meeting name, topic, ID
    QTest::newRow("all given") << "meetingHostName=Hal%20Host&meetingHostTitle=Chief&meetingName=Weekly&"
                                  "meetingTopic=Plans%20%3Cb%3Eand%3C%2Fb%3E%20more&meetingID=123-456"
                               << QStringList{"Hal Host", "Chief", "Weekly", "Plans <b>and</b> more",
                                              "123-456"};
    QTest::newRow("all absent") << ""
                                << QStringList{"Host name Not found", " Host title not found",
                                               "Meeting name Not found", "Description Not found",
                                               "Meeting ID Not found"};
    QTest::newRow("all empty") << "meetingHostName=&meetingHostTitle=&meetingName=&meetingTopic=&meetingID="
                               << QStringList{"Host name Not found", " Host title not found",
                                              "Meeting name Not found", "Description Not found",
                                              "Meeting ID Not found"};
}

void TestInfoView::texts() {
    QFETCH(QString, query);
    QFETCH(QStringList, expected);
    CInfoView* view = start(query);
    QVERIFY(view);
    const char* controls[] = {"nameField", "meetingHostTitle", "meetingName", "meetingInfo", "meetingNumber"};
    for (int i = 0; i < 5; ++i) {
        QQuickItem* label = child(view, controls[i]);
        QVERIFY2(label, controls[i]);
        QCOMPARE(label->property("text").toString(), expected[i]);
        // remote text is never read as markup
        QCOMPARE(label->property("textFormat").toInt(), int(Qt::PlainText));
    }
}

void TestInfoView::nameWidth_data() {
    QTest::addColumn<QString>("device");
    QTest::addColumn<bool>("portrait");
    QTest::addColumn<double>("designUnits");
    QTest::newRow("phone portrait") << "phone" << true << 400.0;
    QTest::newRow("phone landscape") << "phone" << false << 650.0;
    QTest::newRow("android landscape") << "android" << false << 650.0;
    QTest::newRow("ipad portrait") << "ipad" << true << 400.0;
    QTest::newRow("ipad landscape") << "ipad" << false << 400.0;
}

void TestInfoView::nameWidth() {
    QFETCH(QString, device);
    QFETCH(bool, portrait);
    QFETCH(double, designUnits);
    testsupport::useDevice(device,
                           portrait ? platform::Orientation::Default : platform::Orientation::RotatedLeft);
    CInfoView* view = start();
    QVERIFY(view);
    QCOMPARE(child(view, "nameField")->width(), units(designUnits));
    QCOMPARE(view->buttonWidth(), units(271));
    // as designed, or wider where its label needs it (the tablet's larger type)
    QQuickItem* leave = child(view, "leaveMeetingButton");
    QQuickItem* label = leave->property("skin").value<QQuickItem*>()->property("label").value<QQuickItem*>();
    QVERIFY(leave->width() >= units(271));
    QVERIFY2(label->implicitWidth() <= leave->width(), qPrintable(QString::number(label->implicitWidth())));
    // a rotation does not change it
    platform::DeviceInfo::instance().setOrientation(portrait ? platform::Orientation::RotatedLeft
                                                             : platform::Orientation::Default);
    QCOMPARE(child(view, "nameField")->width(), units(designUnits));
}

void TestInfoView::hostPhoto_data() {
    QTest::addColumn<QString>("url"); // "%1" is the photo server's port
    QTest::addColumn<bool>("custom");
    QTest::newRow("a photo on the web") << "http://127.0.0.1:%1/host.png" << true;
    QTest::newRow("no photo: the placeholder") << "" << false;
    QTest::newRow("a local file is refused") << "file:///etc/hostname" << false;
}

void TestInfoView::hostPhoto() {
    QFETCH(QString, url);
    QFETCH(bool, custom);
    const QString address = url.contains(QLatin1String("%1")) ? url.arg(httpPort_) : url;
    CInfoView* view =
        start(QStringLiteral("meetingHostPhotoURL=") + QString::fromLatin1(QUrl::toPercentEncoding(address)));
    QVERIFY(view);
    auto* frame = qobject_cast<CProfileImage*>(child(view, "profileImageLarge"));
    QVERIFY(frame);
    QVERIFY(frame->large());
    QCOMPARE(frame->customPicture(), custom);
    const int dpi = platform::DeviceInfo::instance().applicationDpi();
    if (!custom) {
        QCOMPARE(frame->pictureSource(), CProfileImage::placeholderFor(true, dpi));
        return;
    }
    QCOMPARE(frame->pictureSource(), address);
    // 300 x 200 fitted to the 117-unit square: 117 high, centred horizontally, the sides clipped
    QTRY_VERIFY(frame->groupClips());
    const double side = units(117);
    QCOMPARE(frame->groupRect(), QRectF(units(8), units(8), side, side));
    QCOMPARE(frame->pictureRect(), QRectF(-(side * 1.5 / 2 - side / 2), 0, side * 1.5, side));
    auto* picture = child(frame, "picture");
    QCOMPARE(picture->height(), side);
    QVERIFY(child(frame, "pictureGroup")->clip());
}

void TestInfoView::fitToSquare_data() {
    QTest::addColumn<QSizeF>("natural");
    QTest::addColumn<QRectF>("expected");
    QTest::newRow("landscape 300 x 200") << QSizeF(300, 200) << QRectF(-29.25, 0, 175.5, 117);
    QTest::newRow("portrait 200 x 300") << QSizeF(200, 300) << QRectF(0, -29.25, 117, 175.5);
    QTest::newRow("square") << QSizeF(50, 50) << QRectF(0, 0, 117, 117);
    QTest::newRow("no size") << QSizeF(0, 0) << QRectF(0, 0, 117, 117);
}

void TestInfoView::fitToSquare() {
    QFETCH(QSizeF, natural);
    QFETCH(QRectF, expected);
    QCOMPARE(CProfileImage::fitToSquare(natural, 117), expected);
}

void TestInfoView::smallFrameLoadsAnAddressOnce() {
    CProfileImage small;
    small.setLarge(false);
    QSignalSpy sources(&small, &CProfileImage::sourcesChanged);
    const QString url = QStringLiteral("https://photos.parlivo.example/h.png");
    small.setImage(url);
    QCOMPARE(sources.count(), 1);
    QVERIFY(!small.pictureVisible()); // hidden until it has loaded
    QVERIFY(small.waitingForLoad());
    small.setImage(url);
    QCOMPARE(sources.count(), 1);
    small.pictureLoaded(200, 300);
    QVERIFY(small.pictureVisible());
    const double side = units(67);
    QCOMPARE(small.groupRect(), QRectF(units(6), units(6), side, side));
    QCOMPARE(small.pictureRect().width(), side);
    small.setImage(url); // still the same address: nothing
    QCOMPARE(sources.count(), 1);
    QVERIFY(small.pictureVisible());
    // a picture that reports no size at load waits for its size
    small.setImage(QStringLiteral("https://photos.parlivo.example/other.png"));
    small.pictureLoaded(0, 0);
    QVERIFY(!small.pictureVisible());
    QVERIFY(small.waitingForResize());
    small.pictureResized(100, 100);
    QVERIFY(small.pictureVisible());
    QCOMPARE(small.pictureRect(), QRectF(0, 0, side, side));
}

void TestInfoView::failedPhotoIsNotRetried() {
    CProfileImage large;
    large.setImage(QStringLiteral("https://photos.parlivo.example/missing.png"));
    QVERIFY(large.customPicture());
    large.pictureFailed();
    QVERIFY(!large.waitingForLoad());
    large.pictureLoaded(300, 200); // a late answer nobody waits for
    QVERIFY(!large.groupClips());
    CProfileImage small;
    small.setLarge(false);
    small.setImage(QStringLiteral("https://photos.parlivo.example/missing.png"));
    small.pictureFailed();
    QVERIFY(!small.pictureVisible());
    QVERIFY(!small.waitingForLoad());
}

void TestInfoView::joinButton_data() {
    QTest::addColumn<QString>("device");
    QTest::addColumn<bool>("visible");
    QTest::newRow("phone") << "phone" << true;
    QTest::newRow("ipad") << "ipad" << false;
}

void TestInfoView::joinButton() {
    QFETCH(QString, device);
    QFETCH(bool, visible);
    testsupport::useDevice(device);
    CInfoView* view = start();
    QVERIFY(view);
    auto* join = child(view, "InfoJoinButton");
    QCOMPARE(join->isVisible(), visible);
    QCOMPARE(tabs_->selectedIndex(), 0);
    if (visible) {
        click(join);
        QCOMPARE(tabs_->selectedIndex(), 1);
    }
}

void TestInfoView::leave_data() {
    QTest::addColumn<QString>("device");
    QTest::addColumn<QString>("popupType");
    QTest::addColumn<QString>("confirmButton");
    QTest::addColumn<bool>("confirm");
    QTest::newRow("phone, confirmed") << "phone"
                                      << "CancelPopup"
                                      << "confirmButton" << true;
    QTest::newRow("phone, cancelled") << "phone"
                                      << "CancelPopup"
                                      << "confirmButton" << false;
    QTest::newRow("ipad, confirmed") << "ipad"
                                     << "IpadConfirmationPopup"
                                     << "okButton" << true;
    QTest::newRow("ipad, cancelled") << "ipad"
                                     << "IpadConfirmationPopup"
                                     << "okButton" << false;
}

void TestInfoView::leave() {
    QFETCH(QString, device);
    QFETCH(QString, popupType);
    QFETCH(QString, confirmButton);
    QFETCH(bool, confirm);
    testsupport::useDevice(device);
    CInfoView* view = start();
    QVERIFY(view);
    Meeting* meetingBefore = StreamViewerModelLocator::getCurrentMeeting();
    QSignalSpy left(view, &CInfoView::meetingLeft);
    click(child(view, "leaveMeetingButton"));
    QPointer<CPopup> popup = view->leavePopup();
    QVERIFY(popup);
    QVERIFY(QString::fromLatin1(popup->metaObject()->className()).startsWith(popupType));
    QVERIFY(popup->isOpen());
    QCOMPARE(popup->size(), platform::DeviceInfo::instance().stageSize());
    click(child(popup, confirm ? confirmButton.toLatin1().constData() : "cancelButton"));
    if (!confirm) {
        QVERIFY(!popup->isOpen());
        QCOMPARE(left.count(), 0);
        QCOMPARE(StreamViewerModelLocator::getCurrentMeeting(), meetingBefore);
        QCOMPARE(home_->length(), 0);
        return;
    }
    QCOMPARE(left.count(), 1);
    QVERIFY(!view->leavePopup());
    testsupport::settle();
    QVERIFY(popup.isNull()); // closed and let go
    QVERIFY(StreamViewerModelLocator::getCurrentMeeting() != meetingBefore);
    QCOMPARE(home_->screenNames(), QStringList{QStringLiteral("LoginView")});
    QVERIFY(home_->activeView());
}

void TestInfoView::rotationResizesTheOpenConfirmation() {
    CInfoView* view = start();
    QVERIFY(view);
    click(child(view, "leaveMeetingButton"));
    CPopup* popup = view->leavePopup();
    QVERIFY(popup);
    const QSizeF portrait = platform::DeviceInfo::instance().stageSize();
    QCOMPARE(popup->size(), portrait);
    platform::DeviceInfo::instance().setOrientation(platform::Orientation::RotatedLeft);
    QCOMPARE(popup->size(), portrait.transposed());
}

void TestInfoView::screenshots_data() {
    QTest::addColumn<QString>("device");
    QTest::addColumn<bool>("portrait");
    QTest::newRow("phone portrait") << "phone" << true;
    QTest::newRow("phone landscape") << "phone" << false;
    QTest::newRow("ipad portrait") << "ipad" << true;
    QTest::newRow("ipad landscape") << "ipad" << false;
}

void TestInfoView::screenshots() {
    QFETCH(QString, device);
    QFETCH(bool, portrait);
    testsupport::useDevice(device,
                           portrait ? platform::Orientation::Default : platform::Orientation::RotatedLeft);
    CInfoView* view = start(
        QStringLiteral("showAudioListenButton=true&meetingHostName=Hal%20Host&meetingHostTitle=Head%20of%20"
                       "Sales&meetingName=Quarterly%20review&meetingTopic=Numbers%2C%20plans%20and%20"
                       "questions&meetingID=482-117-905&meetingHostPhotoURL=") +
        QString::fromLatin1(
            QUrl::toPercentEncoding(QStringLiteral("http://127.0.0.1:%1/host.png").arg(httpPort_))));
    QVERIFY(view);
    auto* frame = qobject_cast<CProfileImage*>(child(view, "profileImageLarge"));
    QTRY_VERIFY(frame->groupClips());
    QCOMPARE(view->state(), portrait ? QStringLiteral("portrait") : QStringLiteral("landscape"));
    const QImage shot = window_->grab();
    QCOMPARE(shot.size(), platform::DeviceInfo::instance().stageSize().toSize());
    QVERIFY(testsupport::distinctColours(shot) > 10);
    QVERIFY(!testsupport::saveScreenshot(
                 shot, QStringLiteral("info-%1-%2").arg(device, portrait ? "portrait" : "landscape"))
                 .isEmpty());
}

QTEST_MAIN(TestInfoView)
#include "tst_info.moc"
