#include "model/domain/Meeting.h"

#include "control/EventBus.h"
#include "control/event/ConnectionEvent.h"
#include "control/event/ParticipantEvent.h"
#include "enum/ParameterEnum.h"
#include "model/domain/Question.h"
#include "net/NetConnectionClient.h"
#include "platform/Browser.h"
#include "platform/Clock.h"
#include "platform/Settings.h"
#include "platform/Timer.h"
#include "rtmp/StatusCodes.h"
#include "rtmp/client/MediaConnection.h"
#include "rtmp/client/RemoteSharedObject.h"
#include "utilities/ParametersManager.h"
#include "utilities/TextForm.h"
#include "utilities/logging/SimpleLogger.h"

#include <QLocale>
#include <cmath>

namespace {

const QString kParticipantList = QStringLiteral("participantList");

QString usualPort(const QString& protocol) {
    if (protocol == QLatin1String("rtmpt")) return QStringLiteral("80");
    if (protocol == QLatin1String("rtmps") || protocol == QLatin1String("rtmpts"))
        return QStringLiteral("443");
    return QStringLiteral("1935");
}

// Identifiers may come as numbers: their plain decimal text.
QString textOf(const QVariant& value) {
    return TextForm::isNone(value) ? QString() : TextForm::of(value);
}

QString param(ParameterEnum::Key key, const QString& def = QString()) {
    return ParametersManager::getString(key, def);
}

} // namespace

Meeting::Meeting(QObject* parent) : QObject(parent) {
    // The logger takes debug mode, e-mail and directory from the first meeting, before its first line.
    SimpleLogger::getInstance();
    // 1. the server's pings feed the liveness watch
    EventBus::getInstance().subscribe(ConnectionEvent::CLIENT_CONNECTIVITY_NOTIFY, this,
                                      [this](AbstractCorvaniEvent&) { onPing(); });
    // 2. where and who
    host_ = param(ParameterEnum::rtmpUrl);
    directory_ = param(ParameterEnum::directory);
    mode_ = param(ParameterEnum::meetingMode);
    loadLists();
    // 3. the connection (it takes the process-wide object encoding now) and its client object
    netConnection_ = new rtmp::MediaConnection(this);
    client_ = new NetConnectionClient(this);
    netConnection_->setClient(client_);
    // 4. the first attempt's protocol and port; the timer's period from the first delay
    const Attempt& first = attempts_.first();
    currentProtocol_ = first.protocol;
    currentPort_ = first.port;
    periodMs_ = first.delayMs;
    connectionTimer_ = new platform::Timer(this);
    connectionTimer_->setInterval(periodMs_);
    connect(connectionTimer_, &platform::Timer::timeout, this, &Meeting::onConnectionTick);
    // 5. countdown and liveness
    countdownTimer_ = new platform::Timer(this);
    countdownTimer_->setInterval(kCountdownMs);
    connect(countdownTimer_, &platform::Timer::timeout, this, &Meeting::onCountdownTick);
    livenessTimer_ = new platform::Timer(this);
    livenessTimer_->setInterval(kLivenessMs);
    connect(livenessTimer_, &platform::Timer::timeout, this, &Meeting::onLivenessTimeout);
    // 6. status, first attempt, walk
    connect(netConnection_, &rtmp::MediaConnection::status, this, &Meeting::onStatus);
    SimpleLogger::log(QVariantMap{{QStringLiteral("connection"), QStringLiteral("media server")},
                                  {QStringLiteral("host"), host_},
                                  {QStringLiteral("directory"), directory_},
                                  {QStringLiteral("mode"), mode_},
                                  {QStringLiteral("attempts"), int(attempts_.size())}});
    makeAttempt();
    connectionTimer_->start();
}

Meeting::~Meeting() {
    if (!destroyed_) destroy();
}

void Meeting::loadLists() {
    const QStringList protocols =
        ParametersManager::getArray(ParameterEnum::protocols).value_or(QStringList());
    const QStringList ports = ParametersManager::getArray(ParameterEnum::ports).value_or(QStringList());
    const QStringList delays =
        ParametersManager::getArray(ParameterEnum::connectionDelays).value_or(QStringList());
    const qsizetype count = std::max({protocols.size(), ports.size(), delays.size(), qsizetype(1)});
    QStringList problems;
    if (protocols.size() != count || ports.size() != count || delays.size() != count)
        problems << QStringLiteral("protocols, ports and connectionDelays have %1, %2 and %3 entries")
                        .arg(protocols.size())
                        .arg(ports.size())
                        .arg(delays.size());
    attempts_.clear();
    for (qsizetype i = 0; i < count; ++i) {
        Attempt a;
        a.protocol = protocols.value(i);
        if (a.protocol.isEmpty()) a.protocol = QStringLiteral("rtmp");
        a.port = ports.value(i);
        if (a.port.isEmpty()) a.port = usualPort(a.protocol);
        bool ok = false;
        const double d = delays.value(i).trimmed().toDouble(&ok);
        // cut to whole milliseconds; a timer needs a positive period
        const double whole = ok ? std::trunc(d) : 0;
        if (!ok || !(whole >= 1) || whole > 3600000) {
            if (i < delays.size())
                problems << QStringLiteral(
                                "delay \"%1\" of attempt %2 is not a positive number of milliseconds")
                                .arg(delays.value(i))
                                .arg(i + 1);
            a.delayMs = kFallbackDelayMs;
        } else {
            a.delayMs = int(whole);
        }
        attempts_ << a;
    }
    if (!problems.isEmpty())
        SimpleLogger::log(
            QStringLiteral("connection settings error: ") + problems.join(QStringLiteral("; ")) +
            QStringLiteral(" (missing entries use rtmp, the usual port and %1 ms)").arg(kFallbackDelayMs));
}

void Meeting::resetConnectionsParameters() {
    loadLists();
}

QString Meeting::rtmpURL() const {
    return currentProtocol_ + QStringLiteral("://") + host_ + QLatin1Char(':') + currentPort_ + directory_;
}

bool Meeting::isWalking() const {
    return connectionTimer_ && connectionTimer_->isActive();
}

void Meeting::setCurrent(const QString& protocol, const QString& port) {
    const bool protocolChanged = protocol != currentProtocol_;
    const bool portChanged = port != currentPort_;
    currentProtocol_ = protocol;
    currentPort_ = port;
    if (protocolChanged) emit currentProtocolChanged();
    if (portChanged) emit currentPortChanged();
}

void Meeting::makeAttempt() {
    if (destroyed_ || !netConnection_) return;
    const QString url = rtmpURL();
    // the record of an attempt never carries a PIN
    SimpleLogger::log(QVariantMap{{QStringLiteral("rtmpURL"), url},
                                  {QStringLiteral("attendeeName"), getAttendeeName()},
                                  {QStringLiteral("hostId"), hostId()},
                                  {QStringLiteral("mode"), mode_}});
    const QVariantList args{url, getAttendeeName(), hostId(), moderatorPin(), mode_, userPin()};
    if (netConnection_->connect(url, args)) return;
    SimpleLogger::log(QStringLiteral("connect to %1 could not be started; this platform has no cross-domain "
                                     "permission for %2 to ask for, trying once more")
                          .arg(url, platform::Settings::instance().mediaDomain()));
    if (!netConnection_->connect(url, args))
        SimpleLogger::log(
            QStringLiteral("connect to %1 could not be started again; the walk goes on").arg(url));
}

void Meeting::onConnectionTick() {
    if (destroyed_) return;
    ++ticks_;
    if (!attempts_.isEmpty()) {
        const Attempt next = attempts_.takeFirst();
        setCurrent(next.protocol, next.port);
        periodMs_ = next.delayMs;
        connectionTimer_->setInterval(periodMs_); // restarts the count-down: next tick one full period on
        makeAttempt();
    } else if (!lost_) {
        stopWalk();
        const QString page =
            param(ParameterEnum::connectionFailureRedirectUrl, platform::Settings::instance().homePageUrl());
        SimpleLogger::log(QStringLiteral("every connection attempt failed, opening ") + page);
        if (!platform::Browser::openUrl(page))
            SimpleLogger::log(QStringLiteral("failure page refused: ") + page);
        return;
    } else {
        loadLists(); // the rejoin starts over at the next tick
    }
    countdownTimer_->start();
}

void Meeting::onCountdownTick() {
    if (destroyed_ || !connectionTimer_->isActive()) return;
    const double seconds = double(periodMs_) / 1000.0 - countdownTimer_->currentCount();
    ConnectionEvent event(ConnectionEvent::NET_CONNECTION_TIMEOUT_INTERVAL);
    event.setData(QStringLiteral("%1# connection attempt, port: %2, protocol: %3 for %4 seconds")
                      .arg(ticks_)
                      .arg(currentPort_, currentProtocol_, TextForm::ofNumber(seconds)));
    event.dispatch();
}

void Meeting::stopWalk() {
    connectionTimer_->stop();
    countdownTimer_->stop();
    loadLists();
}

void Meeting::announceLoss() {
    lost_ = true;
    // The watch and the participant list belong to the connection that was lost: the next one starts
    // without a watch until its own first ping, and the old list is released while its session may
    // still hear it.
    livenessTimer_->stop();
    dropParticipantList();
    ConnectionEvent(ConnectionEvent::NET_CONNECTION_LOST).dispatch();
    if (destroyed_) return;
    connectionTimer_->start(periodMs_);
}

void Meeting::onStatus(const QVariantMap& info) {
    if (destroyed_) return;
    const QString code = rtmp::status::code(info);
    SimpleLogger::log(info);
    if (code == QLatin1String(rtmp::status::kConnectClosed)) {
        if (!connectionTimer_->isActive() && !lost_) announceLoss();
    } else if (code == QLatin1String(rtmp::status::kConnectSuccess)) {
        livenessTimer_->stop(); // a new session: no watch until its first ping
        if (lost_) {
            lost_ = false;
            onConnectionFound();
        } else {
            onConnectionEstablished();
        }
        if (!destroyed_) stopWalk();
    }
}

void Meeting::onPing() {
    if (destroyed_) return;
    SimpleLogger::log(QStringLiteral("pingFromServer"));
    livenessTimer_->start();
}

void Meeting::onLivenessTimeout() {
    if (destroyed_) return;
    SimpleLogger::log(QStringLiteral("timeout failure"));
    livenessTimer_->stop();
    if (!connectionTimer_->isActive() && !lost_) announceLoss();
}

void Meeting::onConnectionEstablished() {
    subscribeParticipantList();
    ConnectionEvent(ConnectionEvent::NET_CONNECTION_ESTABLISHED).dispatch();
}

void Meeting::onConnectionFound() {
    subscribeParticipantList();
    ConnectionEvent(ConnectionEvent::NET_CONNECTION_FOUND).dispatch();
}

void Meeting::subscribeParticipantList() {
    dropParticipantList();
    firstSyncSeen_ = false;
    participantList_ = rtmp::RemoteSharedObject::getRemote(kParticipantList, netConnection_->uri(), false);
    connect(participantList_.data(), &rtmp::RemoteSharedObject::sync, this, &Meeting::onParticipantListSync);
    if (!participantList_->connect(netConnection_))
        SimpleLogger::log(QStringLiteral("participant list could not be opened on ") + netConnection_->uri());
}

void Meeting::dropParticipantList() {
    if (!participantList_) return;
    disconnect(participantList_.data(), nullptr, this, nullptr);
    participantList_->close();
    participantList_.reset();
}

void Meeting::onParticipantListSync(const QVariantList&) {
    if (destroyed_ || !participantList_) return;
    if (!firstSyncSeen_) {
        // the first sync only asks the server to confirm the slot with a further one
        firstSyncSeen_ = true;
        participantList_->setDirty(kParticipantList);
        return;
    }
    const QVariant slot = participantList_->data().value(kParticipantList);
    if (slot.typeId() == QMetaType::QVariantList) updateParticipants(slot.toList());
}

void Meeting::setParticipants(const std::optional<QList<Participant>>& participants) {
    participants_ = participants;
    emit participantsChanged();
    ParticipantEvent(ParticipantEvent::LIST_CHANGE, QString(), QString()).dispatch();
}

QVariantList Meeting::participantsVariant() const {
    QVariantList out;
    if (participants_)
        for (const Participant& p : *participants_)
            out << QVariant::fromValue(p);
    return out;
}

void Meeting::updateParticipants(const QVariantList& entries) {
    if (destroyed_) return;
    QList<Participant> list;
    list.reserve(entries.size());
    for (const QVariant& e : entries) {
        const QVariantMap m = e.toMap();
        list << Participant(textOf(m.value(QStringLiteral("name"))), QString(),
                            textOf(m.value(QStringLiteral("id"))),
                            textOf(m.value(QStringLiteral("meetingMode"))));
    }
    setParticipants(list);
}

void Meeting::setIsChatBlocked(bool blocked) {
    if (blocked == isChatBlocked_) return;
    isChatBlocked_ = blocked;
    emit isChatBlockedChanged();
}

QList<Question*> Meeting::buildQuestions(const QVariantList& entries) {
    QList<Question*> out;
    for (const QVariant& e : entries) {
        const QVariantMap m = e.toMap();
        auto* q = new Question(this);
        q->setParticipantName(m.value(QStringLiteral("participantName")).toString());
        q->setQuestion(m.value(QStringLiteral("question")).toString());
        q->setGuid(m.value(QStringLiteral("guid")).toString());
        out << q;
    }
    return out;
}

void Meeting::initQuestionsList(const QVariantList& entries) {
    const QDateTime now = platform::Clock::instance().currentDateTime();
    questions_ = buildQuestions(entries);
    for (Question* q : questions_)
        q->setDate(now);
    localQuestions_ = questions_;
    collectQuestions();
    emit questionsChanged();
    emit localQuestionsChanged();
}

void Meeting::updateQuestionsList(const QVariantList& entries) {
    const QDateTime now = platform::Clock::instance().currentDateTime();
    QList<Question*> fresh = buildQuestions(entries);
    bool localGrew = false;
    for (int i = 0; i < fresh.size(); ++i) {
        if (i < localQuestions_.size()) {
            fresh[i]->setDate(localQuestions_.at(i)->date());
        } else {
            fresh[i]->setDate(now);
            localQuestions_ << fresh[i];
            localGrew = true;
        }
    }
    questions_ = fresh;
    collectQuestions();
    emit questionsChanged();
    if (localGrew) emit localQuestionsChanged();
}

void Meeting::deleteLocalQuestion(const QString& guid) {
    for (int i = 0; i < localQuestions_.size(); ++i)
        if (localQuestions_.at(i)->guid() == guid) {
            localQuestions_.removeAt(i);
            collectQuestions();
            emit localQuestionsChanged();
            return;
        }
}

void Meeting::collectQuestions() {
    // Question objects belong to the meeting; drop those neither list refers to any more.
    for (Question* q : findChildren<Question*>(QString(), Qt::FindDirectChildrenOnly))
        if (!questions_.contains(q) && !localQuestions_.contains(q)) q->deleteLater();
}

void Meeting::destroy() {
    if (destroyed_) return;
    destroyed_ = true;
    EventBus::getInstance().unsubscribeAll(this);
    if (connectionTimer_) connectionTimer_->stop();
    if (countdownTimer_) countdownTimer_->stop();
    if (livenessTimer_) livenessTimer_->stop();
    dropParticipantList();
    if (netConnection_) {
        disconnect(netConnection_, nullptr, this, nullptr);
        netConnection_->setClient(nullptr);
        netConnection_->close();
        netConnection_->deleteLater();
        netConnection_ = nullptr;
        emit netConnectionChanged();
    }
    participants_.reset();
    emit participantsChanged();
    ParticipantEvent(ParticipantEvent::LIST_CHANGE, QString(), QString()).dispatch();
}

QString Meeting::userPin() const {
    return param(ParameterEnum::userPin);
}
QString Meeting::moderatorPin() const {
    return param(ParameterEnum::moderatorPin);
}
QString Meeting::hostId() const {
    return param(ParameterEnum::hostId);
}
QString Meeting::getSignInURL() const {
    return param(ParameterEnum::signInURL);
}
QString Meeting::getMeetingID() const {
    return param(ParameterEnum::meetingID);
}
QString Meeting::getMeetingName() const {
    return param(ParameterEnum::meetingName);
}
QString Meeting::getDialInNumber() const {
    return param(ParameterEnum::dialInNumber);
}
QString Meeting::getSkypeUser() const {
    return param(ParameterEnum::skypeUser);
}
QString Meeting::getMeetingDate() const {
    return param(ParameterEnum::meetingDate);
}
QString Meeting::getDialInPin() const {
    return param(ParameterEnum::dialInPin);
}
QString Meeting::getAttendeeName() const {
    return param(ParameterEnum::attendeeName);
}
QString Meeting::getAttendeeEmail() const {
    return param(ParameterEnum::attendeeEmail);
}
QString Meeting::getShareInstructionsImage() const {
    return param(ParameterEnum::shareInstructionsImage);
}
bool Meeting::getParticipantListVisible() const {
    return ParametersManager::getBoolean(ParameterEnum::participantListVisible);
}
bool Meeting::getWebcamAudioVisible() const {
    return ParametersManager::getBoolean(ParameterEnum::webcamAudioVisible);
}
QString Meeting::getLinkUrl() const {
    return param(ParameterEnum::linkUrl, platform::Settings::instance().homePageUrl());
}
QString Meeting::getLinkText() const {
    const QString text = param(ParameterEnum::linkText);
    return text == QLatin1String(" ") ? QString() : text;
}
