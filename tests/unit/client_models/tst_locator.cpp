#include "ModelsFixture.h"

#include "model/StreamViewerModelLocator.h"
#include "model/domain/Meeting.h"
#include "model/domain/MeetingHost.h"
#include "model/presentation/ChatViewPresentationModel.h"
#include "model/presentation/MainViewPresentationModel.h"
#include "utilities/VoipMananger.h"
#include "utilities/logging/SimpleLogger.h"

#include <QtTest>

using testsupport::PipeNetwork;
using testsupport::settle;

class TestLocator : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void creationResetDestroyOrder();
    void modelsBelongToTheirMeeting();

private:
    QStringList steps_;
    std::unique_ptr<platform::VirtualClock> clock_;
    std::unique_ptr<PipeNetwork> net_;
};

void TestLocator::init() {
    clock_ = std::make_unique<platform::VirtualClock>();
    net_ = std::make_unique<PipeNetwork>();
    testsupport::meetingParameters();
    SimpleLogger::resetForTests();
    VoipMananger::resetForTests();
    VoipMananger::setMicrophoneFactory([] { return nullptr; });
    steps_.clear();
    StreamViewerModelLocator::setLifecycleObserver([this](const char* step, QObject* object) {
        steps_ << QString::fromLatin1(step) + " " + QString::fromLatin1(object->metaObject()->className());
    });
}

void TestLocator::cleanup() {
    StreamViewerModelLocator::destroy();
    StreamViewerModelLocator::setLifecycleObserver({});
    settle();
    VoipMananger::resetForTests();
    VoipMananger::setMicrophoneFactory({});
    rtmp::MediaConnection::setDefaultObjectEncoding(rtmp::MediaConnection::Encoding::Amf3);
    net_.reset();
    settle();
    clock_.reset();
}

void TestLocator::creationResetDestroyOrder() {
    QVERIFY(!StreamViewerModelLocator::existingInstance());
    StreamViewerModelLocator* locator = StreamViewerModelLocator::getInstance();
    QCOMPARE(steps_, (QStringList{"create Meeting", "create MeetingHost", "create MainViewPresentationModel",
                                  "create ChatViewPresentationModel"}));
    QCOMPARE(StreamViewerModelLocator::getInstance(), locator);
    QCOMPARE(steps_.size(), 4);

    steps_.clear();
    QStringList announced;
    for (auto [signal, name] :
         {std::pair{&StreamViewerModelLocator::currentMeetingChanged, "meeting"},
          std::pair{&StreamViewerModelLocator::currentMeetingHostChanged, "host"},
          std::pair{&StreamViewerModelLocator::mainViewPresentationModelChanged, "main"},
          std::pair{&StreamViewerModelLocator::chatViewPresentationModelChanged, "chat"}})
        connect(locator, signal, this, [&announced, name = QString(name)] { announced << name; });
    StreamViewerModelLocator::reset();
    QCOMPARE(steps_, (QStringList{"destroy Meeting", "create Meeting", "create MeetingHost",
                                  "destroy MainViewPresentationModel", "create MainViewPresentationModel",
                                  "destroy ChatViewPresentationModel", "create ChatViewPresentationModel"}));
    QCOMPARE(announced, (QStringList{"meeting", "host", "main", "chat"}));

    steps_.clear();
    StreamViewerModelLocator::destroy();
    QCOMPARE(steps_, (QStringList{"destroy Meeting", "destroy MainViewPresentationModel",
                                  "destroy ChatViewPresentationModel"}));
    QVERIFY(!StreamViewerModelLocator::existingInstance());
    StreamViewerModelLocator::reset(); // without an instance: nothing
    StreamViewerModelLocator::destroy();
    QCOMPARE(steps_.size(), 3);
}

void TestLocator::modelsBelongToTheirMeeting() {
    StreamViewerModelLocator::getInstance();
    settle();
    QPointer<MainViewPresentationModel> oldMain = StreamViewerModelLocator::getMainViewPresentationModel();
    QPointer<ChatViewPresentationModel> oldChat = StreamViewerModelLocator::getChatViewPresentationModel();
    QCOMPARE(oldMain->connection(), StreamViewerModelLocator::getNetConnection());
    QCOMPARE(oldChat->connection(), StreamViewerModelLocator::getNetConnection());
    QCOMPARE(StreamViewerModelLocator::getInstance()->mainViewPresentationModel(),
             static_cast<QObject*>(oldMain.data()));
    QCOMPARE(oldMain->streamViewerModelLocator(), StreamViewerModelLocator::getInstance());
    oldMain->createAudioStream();
    QVERIFY(oldMain->audioNetStream());
    StreamViewerModelLocator::reset();
    MainViewPresentationModel* main = StreamViewerModelLocator::getMainViewPresentationModel();
    ChatViewPresentationModel* chat = StreamViewerModelLocator::getChatViewPresentationModel();
    QVERIFY(main != oldMain.data() && chat != oldChat.data());
    QCOMPARE(main->connection(), StreamViewerModelLocator::getNetConnection());
    QCOMPARE(chat->connection(), StreamViewerModelLocator::getNetConnection());
    QVERIFY(!oldMain->audioNetStream()); // destroyed before it goes
    settle();
    QVERIFY(!oldMain && !oldChat); // and gone once the handlers of the moment have run
    // the one VoIP manager outlives the models
    QCOMPARE(main->voipManager(), VoipMananger::getInstance());
}

QTEST_GUILESS_MAIN(TestLocator)
#include "tst_locator.moc"
