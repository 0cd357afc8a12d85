#include "model/StreamViewerModelLocator.h"

#include "model/domain/Meeting.h"
#include "model/domain/MeetingHost.h"
#include "model/presentation/ChatViewPresentationModel.h"
#include "model/presentation/MainViewPresentationModel.h"
#include "utilities/exceptions/Exception.h"

#include <utility>

namespace {
StreamViewerModelLocator* g_instance = nullptr;
bool g_constructing = false;
StreamViewerModelLocator::LifecycleObserver g_observer;

void observe(const char* step, QObject* object) {
    if (g_observer) g_observer(step, object);
}
} // namespace

StreamViewerModelLocator::StreamViewerModelLocator() {
    if (!g_constructing || g_instance) throw Exception(QStringLiteral("StreamViewerModelLocator"));
    // registered at once, so that the parts made next that ask for the locator get this instance
    g_instance = this;
    g_constructing = false;
}

StreamViewerModelLocator::~StreamViewerModelLocator() {
    if (g_instance == this) g_instance = nullptr;
}

StreamViewerModelLocator* StreamViewerModelLocator::existingInstance() {
    return g_instance;
}

StreamViewerModelLocator* StreamViewerModelLocator::getInstance() {
    if (g_instance) return g_instance;
    g_constructing = true;
    auto* locator = new StreamViewerModelLocator();
    locator->createMeeting();
    locator->createMeetingHost();
    locator->createMainViewModel();
    locator->createChatViewModel();
    return locator;
}

void StreamViewerModelLocator::setLifecycleObserver(LifecycleObserver observer) {
    g_observer = std::move(observer);
}

Meeting* StreamViewerModelLocator::getCurrentMeeting() {
    return getInstance()->currentMeeting_;
}

MainViewPresentationModel* StreamViewerModelLocator::getMainViewPresentationModel() {
    return getInstance()->mainViewPresentationModel_;
}

ChatViewPresentationModel* StreamViewerModelLocator::getChatViewPresentationModel() {
    return getInstance()->chatViewPresentationModel_;
}

QObject* StreamViewerModelLocator::mainViewPresentationModel() const {
    return mainViewPresentationModel_;
}
QObject* StreamViewerModelLocator::chatViewPresentationModel() const {
    return chatViewPresentationModel_;
}

MeetingHost* StreamViewerModelLocator::getCurrentHost() {
    return getInstance()->currentMeetingHost_;
}

rtmp::MediaConnection* StreamViewerModelLocator::getNetConnection() {
    Meeting* m = getCurrentMeeting();
    return m ? m->netConnection() : nullptr;
}

QObject* StreamViewerModelLocator::currentMeetingObject() const {
    return currentMeeting_;
}
QObject* StreamViewerModelLocator::currentMeetingHostObject() const {
    return currentMeetingHost_;
}

void StreamViewerModelLocator::reset() {
    StreamViewerModelLocator* l = g_instance;
    if (!l) return;
    l->destroyMeeting();
    l->createMeeting();
    if (l->currentMeetingHost_) l->currentMeetingHost_->deleteLater();
    l->createMeetingHost();
    l->destroyMainViewModel();
    l->createMainViewModel();
    l->destroyChatViewModel();
    l->createChatViewModel();
}

void StreamViewerModelLocator::destroy() {
    StreamViewerModelLocator* l = g_instance;
    if (!l) return;
    if (l->currentMeeting_) {
        observe("destroy", l->currentMeeting_);
        l->currentMeeting_->destroy();
    }
    l->destroyMainViewModel();
    l->destroyChatViewModel();
    g_instance = nullptr;
    delete l;
}

// Replaced objects are deleted later: a reset may come from inside one of their own handlers.
void StreamViewerModelLocator::destroyMeeting() {
    if (!currentMeeting_) return;
    observe("destroy", currentMeeting_);
    currentMeeting_->destroy();
    currentMeeting_->deleteLater();
    currentMeeting_ = nullptr;
}

void StreamViewerModelLocator::createMeeting() {
    currentMeeting_ = new Meeting(this);
    observe("create", currentMeeting_);
    emit currentMeetingChanged();
}

void StreamViewerModelLocator::createMeetingHost() {
    currentMeetingHost_ = new MeetingHost(this);
    observe("create", currentMeetingHost_);
    emit currentMeetingHostChanged();
}

void StreamViewerModelLocator::createMainViewModel() {
    // its creation starts the VoIP manager the first time
    mainViewPresentationModel_ = AbstractPresentationModel::create<MainViewPresentationModel>(this).release();
    observe("create", mainViewPresentationModel_);
    emit mainViewPresentationModelChanged();
}

void StreamViewerModelLocator::createChatViewModel() {
    chatViewPresentationModel_ = AbstractPresentationModel::create<ChatViewPresentationModel>(this).release();
    observe("create", chatViewPresentationModel_);
    emit chatViewPresentationModelChanged();
}

void StreamViewerModelLocator::destroyMainViewModel() {
    MainViewPresentationModel* model = std::exchange(mainViewPresentationModel_, nullptr);
    if (!model) return;
    observe("destroy", model);
    model->destroy();
    model->deleteLater();
}

void StreamViewerModelLocator::destroyChatViewModel() {
    ChatViewPresentationModel* model = std::exchange(chatViewPresentationModel_, nullptr);
    if (!model) return;
    observe("destroy", model);
    model->destroy();
    model->deleteLater();
}
