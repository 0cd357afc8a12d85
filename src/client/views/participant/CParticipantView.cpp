#include "views/participant/CParticipantView.h"

#include "Main.h"
#include "component/participant/ParticipantCollection.h"
#include "control/EventBus.h"
#include "control/event/ParticipantEvent.h"
#include "model/StreamViewerModelLocator.h"
#include "model/domain/Meeting.h"
#include "model/domain/MeetingMode.h"
#include "platform/DeviceInfo.h"

CParticipantView::CParticipantView(QQuickItem* parent) : BaseView(parent) {
    // another device profile is another density
    connect(&platform::DeviceInfo::instance(), &platform::DeviceInfo::profileChanged, this,
            &CParticipantView::densityChanged);
}

CParticipantView::~CParticipantView() = default;

double CParticipantView::barHeightFor(int applicationDpi) {
    return applicationDpi == 320 ? kBarHeightAt320 : kBarHeightOther;
}

double CParticipantView::participantBarHeight() const {
    return barHeightFor(platform::DeviceInfo::instance().applicationDpi());
}

double CParticipantView::hostListHeight() const {
    return Main::getInstance()->convertToApplicationDPI(kHostListHeight);
}

void CParticipantView::onAddEventHandler() {
    BaseView::onAddEventHandler();
    // new, empty collections at every addition: the screen starts from the meeting's list of now
    delete hostDataProvider_;
    delete participantDataProvider_;
    hostDataProvider_ = new ParticipantCollection(this);
    participantDataProvider_ = new ParticipantCollection(this);
    emit dataProvidersChanged();
    dispatcher().subscribe(ParticipantEvent::LIST_CHANGE, this,
                           [this](AbstractCorvaniEvent&) { onParticipantListChange(); });
    populateLists(currentParticipants());
}

void CParticipantView::onRemoveEventHandler() {
    BaseView::onRemoveEventHandler();
    dispatcher().unsubscribe(ParticipantEvent::LIST_CHANGE, this);
    // the lists let go of the collections (their models follow `shown`)
    setShown(false);
}

std::optional<QList<Participant>> CParticipantView::currentParticipants() const {
    // the meeting current at this moment; a screen never makes a meeting by looking
    StreamViewerModelLocator* locator = StreamViewerModelLocator::existingInstance();
    Meeting* meeting = locator ? locator->currentMeeting() : nullptr;
    if (!meeting) return std::nullopt;
    return meeting->participants();
}

void CParticipantView::onParticipantListChange() {
    populateLists(currentParticipants());
}

void CParticipantView::populateLists(const std::optional<QList<Participant>>& participants) {
    if (!hostDataProvider_ || !participantDataProvider_) return;
    hostDataProvider_->removeAll();
    participantDataProvider_->removeAll();
    if (!participants) return;
    for (const Participant& p : *participants) {
        if (p.meetingMode == MeetingMode::HOST)
            hostDataProvider_->addItem(p);
        else
            participantDataProvider_->addItem(p);
    }
    setShown(true);
}

void CParticipantView::setShown(bool shown) {
    if (shown == shown_) return;
    shown_ = shown;
    emit shownChanged();
}
