// The participants screen, its rows and its collections: the real QML screen in an offscreen window,
// fed by the current meeting of the model locator, with a screenshot per device class and orientation.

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

#include "component/participant/ParticipantCollection.h"
#include "component/profile/CProfileImage.h"
#include "control/EventBus.h"
#include "control/event/ParticipantEvent.h"
#include "model/domain/Meeting.h"
#include "platform/VirtualClock.h"
#include "views/participant/CParticipantView.h"
#include "views/renderer/CParticipantListItem.h"

#include <QAbstractItemModelTester>
#include <QQmlComponent>
#include <QQmlExtensionPlugin>
#include <QtTest>
#include <memory>

Q_IMPORT_QML_PLUGIN(ParlivoPlugin)

namespace {
// "name:mode" items; a missing ":" leaves the mode empty.
QList<Participant> people(const QStringList& items) {
    QList<Participant> out;
    int n = 0;
    for (const QString& item : items)
        out << Participant(item.section(QLatin1Char(':'), 0, 0), QString(), QStringLiteral("u%1").arg(++n),
                           item.section(QLatin1Char(':'), 1, 1));
    return out;
}

QStringList names(const ParticipantCollection* c) {
    QStringList out;
    if (c)
        for (const Participant& p : c->items())
            out << p.getName();
    return out;
}

Meeting* meeting() {
    return StreamViewerModelLocator::existingInstance()->currentMeeting();
}

QQuickItem* child(QQuickItem* root, const char* name) {
    return root->findChild<QQuickItem*>(QLatin1String(name));
}

// The rows a list shows (its delegates are visual children of its content item).
QList<CParticipantListItem*> rows(QQuickItem* list) {
    QList<CParticipantListItem*> out;
    auto* content = list->property("contentItem").value<QQuickItem*>();
    if (content)
        for (QQuickItem* item : content->childItems())
            if (auto* row = qobject_cast<CParticipantListItem*>(item)) out << row;
    return out;
}
} // namespace

class TestParticipantView : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void collectionIsAListModel();
    void rowRendering_data();
    void rowRendering();
    void rowIgnoresAbsentAndSameData();
    void hostsApart_data();
    void hostsApart();
    void beforeTheFirstList();
    void listChangeReplacesBothLists();
    void meetingReplacedOrDroppingItsList();
    void removalEndsListening();
    void barsAndHostListHeights_data();
    void barsAndHostListHeights();
    void hostListIsOneRowAndScrolls();
    void screenshots_data();
    void screenshots();

private:
    CParticipantView* showScreen();

    QTemporaryDir storeDir_;
    std::unique_ptr<platform::VirtualClock> clock_;
    std::unique_ptr<testsupport::PipeNetwork> net_;
    std::unique_ptr<QQmlEngine> engine_;
    std::unique_ptr<testsupport::ScreenHost> window_;
};

void TestParticipantView::initTestCase() {
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    QVERIFY(storeDir_.isValid());
    testsupport::useStoreIn(storeDir_);
    engine_ = std::make_unique<QQmlEngine>();
    engine_->addImportPath(QStringLiteral("qrc:/qt/qml"));
}

void TestParticipantView::init() {
    testsupport::useDevice(QStringLiteral("phone"));
    clock_ = std::make_unique<platform::VirtualClock>();
    net_ = std::make_unique<testsupport::PipeNetwork>();
    net_->setReachable(false); // the meeting stays inert: the lists are set by hand
    testsupport::meetingParameters();
    StreamViewerModelLocator::getInstance();
    testsupport::settle();
}

void TestParticipantView::cleanup() {
    window_.reset();
    StreamViewerModelLocator::destroy();
    testsupport::settle();
    net_.reset();
    clock_.reset();
}

CParticipantView* TestParticipantView::showScreen() {
    window_ = std::make_unique<testsupport::ScreenHost>(engine_.get());
    return window_->show<CParticipantView>(QStringLiteral("ParticipantView"));
}

void TestParticipantView::collectionIsAListModel() {
    ParticipantCollection c;
    QAbstractItemModelTester tester(&c, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QSignalSpy counts(&c, &ParticipantCollection::countChanged);
    for (const Participant& p : people({"Ann:host", "Bob:participant"}))
        c.addItem(p);
    QCOMPARE(c.rowCount(), 2);
    QCOMPARE(counts.count(), 2);
    const QModelIndex second = c.index(1);
    QCOMPARE(c.data(second, ParticipantCollection::NameRole).toString(), QStringLiteral("Bob"));
    QCOMPARE(c.data(second, ParticipantCollection::MeetingModeRole).toString(),
             QStringLiteral("participant"));
    QCOMPARE(c.data(second, ParticipantCollection::ParticipantRole).value<Participant>(), c.at(1));
    QVERIFY(c.roleNames().values().contains("participant"));
    c.removeAll();
    QCOMPARE(c.rowCount(), 0);
    c.removeAll(); // nothing to remove: no signal
    QCOMPARE(counts.count(), 3);
}

void TestParticipantView::rowRendering_data() {
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("last");
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("photo");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("hostPhoto");
    // a packaged picture stands for the host's photo: 640 x 46, wider than tall
    const QString photo = QStringLiteral("qrc:/assets/mobile/participant-bar@2x.png");
    QTest::newRow("first and last name") << "Ann"
                                         << "Lee"
                                         << "participant" << photo << "Ann Lee" << false;
    QTest::newRow("first name only") << "Ann"
                                     << ""
                                     << "participant" << photo << "Ann" << false;
    QTest::newRow("empty name") << ""
                                << ""
                                << "participant" << photo << "No Name" << false;
    QTest::newRow("host with the host photo") << "Hal"
                                              << ""
                                              << "host" << photo << "Hal" << true;
    QTest::newRow("host without a photo keeps the placeholder") << "Hal"
                                                                << ""
                                                                << "host"
                                                                << ""
                                                                << "Hal" << false;
    QTest::newRow("presenter is not a host") << "Pia"
                                             << ""
                                             << "presenter" << photo << "Pia" << false;
    QTest::newRow("no mode is not a host") << "Nia"
                                           << ""
                                           << "" << photo << "Nia" << false;
}

void TestParticipantView::rowRendering() {
    QFETCH(QString, first);
    QFETCH(QString, last);
    QFETCH(QString, mode);
    QFETCH(QString, photo);
    QFETCH(QString, name);
    QFETCH(bool, hostPhoto);
    ParametersManager::params().insert(QStringLiteral("meetingHostPhotoURL"), photo);
    QQuickWindow window;
    QQmlComponent component(engine_.get());
    component.setData("import Parlivo\nParticipantListItem { width: 400 }\n", QUrl("qrc:/test/row.qml"));
    std::unique_ptr<QObject> object(component.create());
    QVERIFY2(object, qPrintable(component.errorString()));
    auto* row = qobject_cast<CParticipantListItem*>(object.get());
    QVERIFY(row);
    row->setParentItem(window.contentItem());
    row->setParticipant(QVariant::fromValue(Participant(first, last, "u1", mode)));
    QCOMPARE(row->nameText(), name);
    QCOMPARE(child(row, "rowName")->property("text").toString(), name);
    CProfileImage* picture = row->profileImage();
    QVERIFY(picture);
    QVERIFY(!picture->large());
    QCOMPARE(picture->customPicture(), hostPhoto);
    if (hostPhoto) {
        QCOMPARE(picture->pictureSource(), photo);
        // loaded and fitted by its shorter side into the 67-unit square, centred
        QTRY_VERIFY(picture->groupClips());
        const double side = 67 * platform::DeviceInfo::instance().applicationDpi() / 320.0;
        QCOMPARE(picture->pictureRect().height(), side);
        QCOMPARE(picture->pictureRect().width(), 640 * side / 46);
        QCOMPARE(picture->pictureRect().x(), -(picture->pictureRect().width() / 2 - side / 2));
        QVERIFY(picture->pictureVisible());
    } else {
        QCOMPARE(picture->pictureSource(),
                 CProfileImage::placeholderFor(false, platform::DeviceInfo::instance().applicationDpi()));
    }
}

void TestParticipantView::rowIgnoresAbsentAndSameData() {
    CParticipantListItem row;
    QSignalSpy changed(&row, &CParticipantListItem::participantChanged);
    const Participant ann("Ann", "", "u1", "participant");
    row.setParticipant(QVariant::fromValue(ann));
    row.setParticipant(QVariant::fromValue(ann));
    row.setParticipant(QVariant());
    row.setParticipant(QStringLiteral("not a participant"));
    QCOMPARE(changed.count(), 1);
    QCOMPARE(row.participant().value<Participant>(), ann);
    row.setParticipant(QVariant::fromValue(Participant("Ann", "", "u1", "host")));
    QCOMPARE(changed.count(), 2);
}

void TestParticipantView::hostsApart_data() {
    QTest::addColumn<QStringList>("list");
    QTest::addColumn<QStringList>("hosts");
    QTest::addColumn<QStringList>("others");
    QTest::newRow("one host, three others in the server's order")
        << QStringList{"Zed:participant", "Hal:host", "Amy:participant", "Bob:participant"}
        << QStringList{"Hal"} << QStringList{"Zed", "Amy", "Bob"};
    QTest::newRow("presenter and blocked are others")
        << QStringList{"Pia:presenter", "Bea:blocked", "Hal:host"} << QStringList{"Hal"}
        << QStringList{"Pia", "Bea"};
    QTest::newRow("two hosts") << QStringList{"Hal:host", "Ann:participant", "Hil:host"}
                               << QStringList{"Hal", "Hil"} << QStringList{"Ann"};
    QTest::newRow("a mode that is no role, or none, is not a host")
        << QStringList{"Ann:HOST", "Bob"} << QStringList{} << QStringList{"Ann", "Bob"};
    QTest::newRow("an empty list") << QStringList{} << QStringList{} << QStringList{};
}

void TestParticipantView::hostsApart() {
    QFETCH(QStringList, list);
    QFETCH(QStringList, hosts);
    QFETCH(QStringList, others);
    CParticipantView* view = showScreen();
    QVERIFY(view);
    meeting()->setParticipants(people(list));
    QCOMPARE(names(view->hostDataProvider()), hosts);
    QCOMPARE(names(view->participantDataProvider()), others);
    auto* list1 = child(view, "participantList1");
    auto* list2 = child(view, "participantList2");
    QCOMPARE(list1->property("model").value<QObject*>(), view->hostDataProvider());
    QCOMPARE(list2->property("model").value<QObject*>(), view->participantDataProvider());
    QCOMPARE(list2->property("count").toInt(), int(others.size()));
    // the rows show the names
    if (!others.isEmpty()) {
        QTRY_COMPARE(rows(list2).size(), others.size());
        QStringList shown;
        for (auto* row : rows(list2))
            shown << row->nameText();
        QCOMPARE(QSet<QString>(shown.begin(), shown.end()), QSet<QString>(others.begin(), others.end()));
    }
}

void TestParticipantView::beforeTheFirstList() {
    QVERIFY(!meeting()->participants().has_value());
    CParticipantView* view = showScreen();
    QVERIFY(view);
    QCOMPARE(view->hostDataProvider()->count(), 0);
    QCOMPARE(view->participantDataProvider()->count(), 0);
    QCOMPARE(child(view, "participantList2")->property("count").toInt(), 0);
}

void TestParticipantView::listChangeReplacesBothLists() {
    CParticipantView* view = showScreen();
    QVERIFY(view);
    meeting()->setParticipants(people({"Hal:host", "Ann:participant", "Bob:participant"}));
    QCOMPARE(names(view->participantDataProvider()), (QStringList{"Ann", "Bob"}));
    // the host left, Ann became a host, Cid came
    meeting()->setParticipants(people({"Ann:host", "Bob:participant", "Cid:participant"}));
    QCOMPARE(names(view->hostDataProvider()), QStringList{"Ann"});
    QCOMPARE(names(view->participantDataProvider()), (QStringList{"Bob", "Cid"}));
}

void TestParticipantView::meetingReplacedOrDroppingItsList() {
    CParticipantView* view = showScreen();
    QVERIFY(view);
    meeting()->setParticipants(people({"Hal:host", "Ann:participant"}));
    meeting()->setParticipants(std::nullopt);
    QCOMPARE(view->hostDataProvider()->count(), 0);
    QCOMPARE(view->participantDataProvider()->count(), 0);
    meeting()->setParticipants(people({"Hal:host", "Ann:participant"}));
    // leaving the meeting: the old one drops its list as it goes, the new one has none yet
    Meeting* before = meeting();
    StreamViewerModelLocator::reset();
    QVERIFY(meeting() != before);
    QCOMPARE(view->hostDataProvider()->count(), 0);
    QCOMPARE(view->participantDataProvider()->count(), 0);
    // a list change announced now is read from the new meeting
    meeting()->setParticipants(people({"New:participant"}));
    QCOMPARE(names(view->participantDataProvider()), QStringList{"New"});
}

void TestParticipantView::removalEndsListening() {
    const int before = EventBus::getInstance().subscriptionCount(ParticipantEvent::LIST_CHANGE);
    CParticipantView* view = showScreen();
    QVERIFY(view);
    QCOMPARE(EventBus::getInstance().subscriptionCount(ParticipantEvent::LIST_CHANGE), before + 1);
    meeting()->setParticipants(people({"Hal:host", "Ann:participant"}));
    QPointer<ParticipantCollection> oldHosts = view->hostDataProvider();
    view->removedFromContainer();
    QCOMPARE(EventBus::getInstance().subscriptionCount(ParticipantEvent::LIST_CHANGE), before);
    QVERIFY(!child(view, "participantList1")->property("model").value<QObject*>());
    QVERIFY(!child(view, "participantList2")->property("model").value<QObject*>());
    meeting()->setParticipants(people({"Bob:host"}));
    QCOMPARE(names(oldHosts), QStringList{"Hal"}); // not followed any more
    // shown again: new collections, from the meeting's list of that moment
    view->addedToContainer();
    QVERIFY(oldHosts.isNull() || view->hostDataProvider() != oldHosts.data());
    QCOMPARE(names(view->hostDataProvider()), QStringList{"Bob"});
}

void TestParticipantView::barsAndHostListHeights_data() {
    QTest::addColumn<QString>("device");
    QTest::addColumn<double>("barHeight");
    QTest::addColumn<double>("hostListHeight");
    QTest::newRow("phone, 320 dpi") << "phone" << 46.0 << 120.0;
    QTest::newRow("android, 240 dpi") << "android" << 23.0 << 90.0;
    QTest::newRow("ipad, 160 dpi") << "ipad" << 23.0 << 60.0;
    // laid out in logical units at a pixel ratio of 2: the tablet's 160 class
    QTest::newRow("ipad-hd, 160 dpi in logical units") << "ipad-hd" << 23.0 << 60.0;
}

void TestParticipantView::barsAndHostListHeights() {
    QFETCH(QString, device);
    QFETCH(double, barHeight);
    QFETCH(double, hostListHeight);
    testsupport::useDevice(device);
    CParticipantView* view = showScreen();
    QVERIFY(view);
    QCOMPARE(child(view, "participantBar1")->height(), barHeight);
    QCOMPARE(child(view, "participantBar2")->height(), barHeight);
    QCOMPARE(child(view, "participantList1")->height(), hostListHeight);
    // the captions are read once, when the bars are made
    auto* bar1 = child(view, "participantBar1");
    bar1->setProperty("label", QStringLiteral("Changed"));
    QCOMPARE(child(bar1, "caption")->property("text").toString(), QStringLiteral("Hosts"));
    // on a tablet the screen is a callout's content: 320 x 400
    auto* root = child(view, "rootContainer");
    if (device.startsWith(QLatin1String("ipad")))
        QCOMPARE(root->size(), QSizeF(320, 400));
    else
        QCOMPARE(root->size(), view->size());
}

void TestParticipantView::hostListIsOneRowAndScrolls() {
    CParticipantView* view = showScreen();
    QVERIFY(view);
    meeting()->setParticipants(people({"Hal:host", "Hil:host", "Ann:participant"}));
    auto* list1 = child(view, "participantList1");
    QCOMPARE(list1->property("count").toInt(), 2);
    QCOMPARE(list1->height(), 120.0); // one row at 320 dpi
    QCOMPARE(list1->property("contentY").toDouble(), 0.0);
    // drag the host list up by more than a row
    const QPoint start = list1->mapToScene(QPointF(list1->width() / 2, list1->height() - 5)).toPoint();
    QTest::mousePress(&window_->window(), Qt::LeftButton, {}, start);
    for (int dy = 10; dy <= 200; dy += 10)
        QTest::mouseMove(&window_->window(), start - QPoint(0, dy));
    QTest::mouseRelease(&window_->window(), Qt::LeftButton, {}, start - QPoint(0, 200));
    QTRY_VERIFY(list1->property("contentY").toDouble() > 0);
    QTRY_VERIFY(!list1->property("moving").toBool());
    QCOMPARE(list1->property("contentY").toDouble(), 120.0); // the second host's row, and no further
}

void TestParticipantView::screenshots_data() {
    QTest::addColumn<QString>("device");
    QTest::addColumn<bool>("portrait");
    QTest::newRow("phone portrait") << "phone" << true;
    QTest::newRow("phone landscape") << "phone" << false;
    QTest::newRow("ipad portrait") << "ipad" << true;
    QTest::newRow("ipad landscape") << "ipad" << false;
}

void TestParticipantView::screenshots() {
    QFETCH(QString, device);
    QFETCH(bool, portrait);
    testsupport::useDevice(device,
                           portrait ? platform::Orientation::Default : platform::Orientation::RotatedLeft);
    ParametersManager::params().insert(QStringLiteral("meetingHostPhotoURL"),
                                       QStringLiteral("qrc:/assets/mobile/profile-default@2x.png"));
    meeting()->setParticipants(people({"Hal Host:host", "Zed Zimmer:participant", ":participant",
                                       "Pia Presenter:presenter", "Bea Blocked:blocked"}));
    CParticipantView* view = showScreen();
    QVERIFY(view);
    QCOMPARE(view->state(), portrait ? QStringLiteral("portrait") : QStringLiteral("landscape"));
    QTRY_COMPARE(rows(child(view, "participantList2")).size(), 4);
    const QImage shot = window_->grab();
    QCOMPARE(shot.size(), platform::DeviceInfo::instance().stageSize().toSize());
    QVERIFY(testsupport::distinctColours(shot) > 10);
    QVERIFY(!testsupport::saveScreenshot(
                 shot, QStringLiteral("participants-%1-%2").arg(device, portrait ? "portrait" : "landscape"))
                 .isEmpty());
}

QTEST_MAIN(TestParticipantView)
#include "tst_participant.moc"
