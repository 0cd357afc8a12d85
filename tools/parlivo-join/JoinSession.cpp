#include "JoinSession.h"
#include "ScreenWatch.h"

#include "Main.h"
#include "control/EventBus.h"
#include "control/EventJson.h"
#include "control/event/ConnectionEvent.h"
#include "control/event/DataLoaderEvent.h"
#include "model/StreamViewerModelLocator.h"
#include "model/domain/Meeting.h"
#include "platform/Clock.h"
#include "platform/Timer.h"
#include "utilities/ParametersManager.h"
#include "utilities/logging/SimpleLogger.h"

#include <QJsonDocument>
#include <cstdio>

JoinSession::JoinSession(JoinOptions options, QObject* parent)
    : QObject(parent), options_(std::move(options)), out_(stdout), activity_(options_.activity) {
    EventBus::getInstance().setObserver([this](const AbstractCorvaniEvent& e) {
        QJsonObject line = eventToJson(e);
        line.insert(QStringLiteral("t"), double(platform::Clock::instance().monotonicMs()));
        printLine(line);
    });
    EventBus& bus = EventBus::getInstance();
    bus.subscribe(DataLoaderEvent::SUCCESS, this, [this](AbstractCorvaniEvent&) { onLookupSucceeded(); });
    bus.subscribe(DataLoaderEvent::FAILURE_ID, this, [this](AbstractCorvaniEvent& e) {
        onLookupFailed(static_cast<DataLoaderEvent&>(e).message);
    });
    auto joinedHandler = [this](AbstractCorvaniEvent&) { joined_ = true; };
    bus.subscribe(ConnectionEvent::NET_CONNECTION_ESTABLISHED, this, joinedHandler);
    bus.subscribe(ConnectionEvent::NET_CONNECTION_FOUND, this, joinedHandler);
}

JoinSession::~JoinSession() {
    EventBus::getInstance().setObserver({});
}

void JoinSession::printLine(const QJsonObject& line) {
    // The settings answer and the events carry the meeting's PINs: the logger's safety net masks them.
    out_ << SimpleLogger::redact(QString::fromUtf8(QJsonDocument(line).toJson(QJsonDocument::Compact)))
         << '\n';
    out_.flush();
}

void JoinSession::printScreenFigures() {
    if (screen_) printLine(screen_->figures());
}

bool JoinSession::start() {
    QString name = options_.name;
    QString meeting = options_.meeting;
    if (!options_.link.isEmpty()) {
        // as the login screen does with an invocation: merge it, then prefill from it
        ParametersManager::setParamsFromQueryString(options_.link);
        if (name.isEmpty()) name = ParametersManager::getString(ParameterEnum::attendeeName);
        if (meeting.isEmpty()) meeting = ParametersManager::getString(ParameterEnum::meetingLookupID);
    }
    if (name.trimmed().isEmpty() || meeting.trimmed().isEmpty()) {
        printLine(
            {{QStringLiteral("error"), QStringLiteral("a name and a meeting ID are needed (--name, --meeting "
                                                      "or a parlivo: link)")}});
        return false;
    }
    QString activityError;
    if (!activity_.prepare(&activityError)) {
        printLine({{QStringLiteral("error"), activityError}});
        return false;
    }
    ParametersManager::params().insert(ParameterEnum::getName(ParameterEnum::attendeeName), name);
    ParametersManager::params().insert(ParameterEnum::getName(ParameterEnum::meetingLookupID), meeting);
    if (options_.countFrames) {
        screen_ = new ScreenWatch(this);
        connect(screen_, &ScreenWatch::report, this, [this](const QJsonObject& line) { printLine(line); });
    }
    if (options_.seconds > 0)
        platform::Timer::singleShot(options_.seconds * 1000, this, [this] { finish(); });
    Main::getInstance()->loadMeetingInfo(meeting);
    return true;
}

void JoinSession::onLookupSucceeded() {
    // the login screen's rule: a lookup while connected replaces the meeting
    if (StreamViewerModelLocator* l = StreamViewerModelLocator::existingInstance()) {
        if (l->currentMeeting() && l->currentMeeting()->netConnection() &&
            l->currentMeeting()->netConnection()->connected())
            StreamViewerModelLocator::reset();
        return;
    }
    StreamViewerModelLocator::getInstance();
}

void JoinSession::onLookupFailed(const QString& message) {
    printLine({{QStringLiteral("error"), QStringLiteral("meeting lookup failed")},
               {QStringLiteral("message"), message}});
    finish();
}

void JoinSession::printSummary() {
    if (summaryPrinted_) return;
    summaryPrinted_ = true;
    printLine(activity_.summary());
}

void JoinSession::finish() {
    if (finishing_) return;
    finishing_ = true;
    printSummary();
    printScreenFigures();
    printLine({{QStringLiteral("exit"), joined_ ? QStringLiteral("joined") : QStringLiteral("not joined")}});
    delete screen_;
    screen_ = nullptr;
    StreamViewerModelLocator::destroy();
    emit finished(joined_ ? 0 : 1);
}
