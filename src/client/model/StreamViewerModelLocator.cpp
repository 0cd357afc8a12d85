#include "model/StreamViewerModelLocator.h"

#include "model/domain/Meeting.h"
#include "model/domain/MeetingHost.h"
#include "utilities/exceptions/Exception.h"

namespace {
StreamViewerModelLocator* g_instance = nullptr;
bool g_constructing = false;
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

StreamViewerModelLocator* StreamViewerModelLocator::existingInstance() { return g_instance; }

StreamViewerModelLocator* StreamViewerModelLocator::getInstance() {
    if (g_instance) return g_instance;
    g_constructing = true;
    auto* locator = new StreamViewerModelLocator();
    locator->currentMeeting_ = new Meeting(locator);
    locator->currentMeetingHost_ = new MeetingHost(locator);
    locator->createMainViewModel();
    locator->createChatViewModel();
    return locator;
}

Meeting* StreamViewerModelLocator::getCurrentMeeting() { return getInstance()->currentMeeting_; }

MeetingHost* StreamViewerModelLocator::getCurrentHost() { return getInstance()->currentMeetingHost_; }

rtmp::MediaConnection* StreamViewerModelLocator::getNetConnection() {
    Meeting* m = getCurrentMeeting();
    return m ? m->netConnection() : nullptr;
}

QObject* StreamViewerModelLocator::currentMeetingObject() const { return currentMeeting_; }
QObject* StreamViewerModelLocator::currentMeetingHostObject() const { return currentMeetingHost_; }

void StreamViewerModelLocator::reset() {
    StreamViewerModelLocator* l = g_instance;
    if (!l) return;
    if (l->currentMeeting_) {
        l->currentMeeting_->destroy();
        l->currentMeeting_->deleteLater();
    }
    l->currentMeeting_ = new Meeting(l);
    emit l->currentMeetingChanged();
    if (l->currentMeetingHost_) l->currentMeetingHost_->deleteLater();
    l->currentMeetingHost_ = new MeetingHost(l);
    emit l->currentMeetingHostChanged();
    l->destroyMainViewModel();
    l->createMainViewModel();
    l->destroyChatViewModel();
    l->createChatViewModel();
}

void StreamViewerModelLocator::destroy() {
    StreamViewerModelLocator* l = g_instance;
    if (!l) return;
    if (l->currentMeeting_) l->currentMeeting_->destroy();
    l->destroyMainViewModel();
    l->destroyChatViewModel();
    g_instance = nullptr;
    delete l;
}

// The presentation models join here as they are built; until then the locator holds none.
void StreamViewerModelLocator::createMainViewModel() {}
void StreamViewerModelLocator::createChatViewModel() {}
void StreamViewerModelLocator::destroyMainViewModel() {}
void StreamViewerModelLocator::destroyChatViewModel() {}
