#include "rtmp/client/RemoteSharedObject.h"

#include "rtmp/StatusCodes.h"
#include "rtmp/client/MediaConnection.h"
#include "rtmp/sharedobject/SharedObjectChannel.h"
#include "rtmp/wire/RtmpMessage.h"

#include <QHash>
#include <QWeakPointer>

namespace rtmp {

// ---- MediaConnectionChannel ----------------------------------------------------------------------

MediaConnectionChannel::MediaConnectionChannel(MediaConnection* connection, QObject* parent)
    : SharedObjectChannel(parent), connection_(connection) {
    if (!connection) return;
    QObject::connect(connection, &MediaConnection::messageReceived, this, &MediaConnectionChannel::onMessage);
    QObject::connect(connection, &MediaConnection::status, this, &MediaConnectionChannel::onStatus);
    QObject::connect(connection, &QObject::destroyed, this, &SharedObjectChannel::closed);
}

MediaConnectionChannel::~MediaConnectionChannel() = default;

MediaConnection* MediaConnectionChannel::connection() const {
    return connection_;
}

bool MediaConnectionChannel::isOpen() const {
    return connection_ && connection_->connected();
}

AmfEncoding MediaConnectionChannel::encoding() const {
    return connection_ ? connection_->sessionEncoding() : AmfEncoding::Amf0;
}

QString MediaConnectionChannel::uri() const {
    return connection_ ? connection_->uri() : QString();
}

bool MediaConnectionChannel::send(quint8 messageType, const QByteArray& body) {
    if (!isOpen()) return false;
    RtmpMessage message;
    message.type = messageType;
    message.streamId = 0;
    message.payload = body;
    message.chunkStreamId = ChunkStream::Command;
    return connection_->sendMessage(message);
}

quint64 MediaConnectionChannel::session() const {
    return connection_ ? connection_->sessionId() : 0;
}

void MediaConnectionChannel::onMessage(const RtmpMessage& message) {
    if (isSharedObjectMessageType(message.type) && message.streamId == 0)
        emit messageReceived(message.type, message.payload);
}

void MediaConnectionChannel::onStatus(const QVariantMap& info) {
    const QString code = status::code(info);
    if (code == QLatin1String(status::kConnectClosed) || code == QLatin1String(status::kConnectFailed))
        emit closed();
}

// ---- RemoteSharedObject --------------------------------------------------------------------------

namespace {

QVariantMap changeEntry(const QString& code, const QString& slot = QString(),
                        const AmfValue* oldValue = nullptr) {
    QVariantMap entry{{QStringLiteral("code"), code}};
    if (!slot.isNull()) entry.insert(QStringLiteral("name"), slot);
    if (oldValue) entry.insert(QStringLiteral("oldValue"), oldValue->toQVariant());
    return entry;
}

QString cacheKey(const QString& name, const QString& uri, bool persistent) {
    return name + QLatin1Char('\n') + uri + QLatin1Char('\n') +
           (persistent ? QLatin1Char('1') : QLatin1Char('0'));
}

QHash<QString, QWeakPointer<RemoteSharedObject>>& cache() {
    static QHash<QString, QWeakPointer<RemoteSharedObject>> objects;
    return objects;
}

// Every object alive, for the sibling check before a Release.
QList<RemoteSharedObject*>& liveObjects() {
    static QList<RemoteSharedObject*> objects;
    return objects;
}

} // namespace

// The last holder may let go from inside one of the object's own signals: the object then goes once
// that signal is done.
struct RemoteSharedObjectDisposer {
    static void dispose(RemoteSharedObject* object) {
        if (object->dispatching_)
            object->deleteLater();
        else
            delete object;
    }
};

QSharedPointer<RemoteSharedObject> RemoteSharedObject::getRemote(const QString& name, const QString& uri,
                                                                 bool persistent) {
    auto& objects = cache();
    for (auto it = objects.begin(); it != objects.end();) {
        if (it->isNull())
            it = objects.erase(it);
        else
            ++it;
    }
    const QString key = cacheKey(name, uri, persistent);
    if (QSharedPointer<RemoteSharedObject> existing = objects.value(key).toStrongRef()) return existing;
    QSharedPointer<RemoteSharedObject> created(new RemoteSharedObject(name, uri, persistent),
                                               &RemoteSharedObjectDisposer::dispose);
    objects.insert(key, created.toWeakRef());
    return created;
}

RemoteSharedObject::RemoteSharedObject(const QString& name, const QString& uri, bool persistent,
                                       QObject* parent)
    : QObject(parent), name_(name), uri_(uri), persistent_(persistent) {
    liveObjects().append(this);
}

RemoteSharedObject::~RemoteSharedObject() {
    liveObjects().removeOne(this);
    releaseOnServer();
}

bool RemoteSharedObject::sameConnection(const RemoteSharedObject& other) const {
    if (!channel_ || !other.channel_) return false;
    if (channel_ == other.channel_) return true;
    return ownChannel_ && other.ownChannel_ && ownChannel_ == channel_ &&
           other.ownChannel_ == other.channel_ &&
           ownChannel_->connection() == other.ownChannel_->connection();
}

bool RemoteSharedObject::usedOnCurrentSession() const {
    return channel_ && inUse_ && channel_->isOpen() && channel_->session() == useSession_;
}

void RemoteSharedObject::releaseOnServer() {
    // A later session never heard of this object: a Release there would be for nothing (or for a
    // newer object of the same name).
    if (!usedOnCurrentSession()) return;
    // The server knows one user per connection and object name: while another object of that name
    // uses the connection (a newer one after a rejoin, say), a Release would unsubscribe it too.
    for (const RemoteSharedObject* other : std::as_const(liveObjects()))
        if (other != this && other->usedOnCurrentSession() && other->name_ == name_ &&
            other->persistent_ == persistent_ && sameConnection(*other))
            return;
    sendEvents({SharedObjectEvent::release()});
}

bool RemoteSharedObject::connect(MediaConnection* connection) {
    if (!connection || !connection->connected()) return false;
    if (ownChannel_ && ownChannel_->connection() == connection)
        return connect(static_cast<SharedObjectChannel*>(ownChannel_));
    auto* channel = new MediaConnectionChannel(connection, this);
    const bool sent = connect(static_cast<SharedObjectChannel*>(channel));
    ownChannel_ = channel;
    return sent;
}

bool RemoteSharedObject::connect(SharedObjectChannel* channel) {
    if (!channel || !channel->isOpen()) return false;
    if (channel != channel_) {
        releaseOnServer();
        detach();
        attach(channel);
    }
    if (!uri_.isEmpty() && channel->uri() != uri_)
        qCInfo(lcSharedObject) << "shared object" << name_ << "of" << uri_ << "used on" << channel->uri();
    resetState();
    // In use before it goes: the answer may come back while send() is still running.
    inUse_ = true;
    useSession_ = channel->session();
    if (!sendEvents({SharedObjectEvent::use()})) inUse_ = false;
    return inUse_;
}

void RemoteSharedObject::close() {
    releaseOnServer();
    detach();
    connected_ = false;
    inUse_ = false;
    pending_.clear();
}

void RemoteSharedObject::attach(SharedObjectChannel* channel) {
    channel_ = channel;
    QObject::connect(channel, &SharedObjectChannel::messageReceived, this,
                     &RemoteSharedObject::onChannelMessage);
    QObject::connect(channel, &SharedObjectChannel::closed, this, &RemoteSharedObject::onChannelClosed);
}

void RemoteSharedObject::detach() {
    if (channel_) QObject::disconnect(channel_, nullptr, this, nullptr);
    if (ownChannel_ && ownChannel_ == channel_) {
        // Possibly inside one of its signals.
        ownChannel_->deleteLater();
        ownChannel_ = nullptr;
    }
    channel_ = nullptr;
}

void RemoteSharedObject::resetState() {
    order_.clear();
    slots_.clear();
    pending_.clear();
    inbox_.clear();
    version_ = 0;
    connected_ = false;
    inUse_ = false;
}

bool RemoteSharedObject::sendEvents(const QList<SharedObjectEvent>& events) {
    if (!channel_ || !channel_->isOpen()) return false;
    SharedObjectMessage message;
    message.name = name_;
    message.version = version_;
    message.persistent = persistent_;
    message.events = events;
    const AmfEncoding encoding = channel_->encoding();
    auto body = encodeSharedObjectMessage(message, encoding);
    if (!body) {
        qCWarning(lcSharedObject) << "cannot send on shared object" << name_ << ":"
                                  << body.error().toString();
        return false;
    }
    return channel_->send(sharedObjectMessageType(encoding), body.value());
}

QVariantMap RemoteSharedObject::data() const {
    QVariantMap map;
    for (auto it = slots_.constBegin(); it != slots_.constEnd(); ++it)
        map.insert(it.key(), it->toQVariant());
    return map;
}

QVariant RemoteSharedObject::value(const QString& slot) const {
    auto it = slots_.constFind(slot);
    return it == slots_.constEnd() ? QVariant() : it->toQVariant();
}

bool RemoteSharedObject::setDirty(const QString& slot) {
    auto it = slots_.constFind(slot);
    if (it == slots_.constEnd() || !usedOnCurrentSession()) return false;
    return request(slot, SharedObjectEvent::requestChange(slot, *it));
}

bool RemoteSharedObject::setProperty(const QString& slot, const QVariant& value) {
    if (value.isValid()) return setAmfValue(slot, AmfValue::fromQVariant(value));
    if (slots_.remove(slot)) order_.removeOne(slot);
    return usedOnCurrentSession() && request(slot, SharedObjectEvent::requestRemove(slot));
}

bool RemoteSharedObject::setAmfValue(const QString& slot, const AmfValue& value) {
    putSlot(slot, value);
    return usedOnCurrentSession() && request(slot, SharedObjectEvent::requestChange(slot, value));
}

bool RemoteSharedObject::request(const QString& slot, const SharedObjectEvent& event) {
    // Counted before it goes: the answer may come back while send() is still running.
    ++pending_[slot];
    if (sendEvents({event})) return true;
    takeAnswer(slot);
    return false;
}

bool RemoteSharedObject::send(const QString& handler, const QVariantList& arguments) {
    if (!usedOnCurrentSession()) return false;
    QList<AmfValue> args;
    args.reserve(arguments.size());
    for (const QVariant& a : arguments)
        args.append(AmfValue::fromQVariant(a));
    return sendEvents({SharedObjectEvent::sendMessage(handler, args)});
}

void RemoteSharedObject::putSlot(const QString& slot, const AmfValue& value) {
    auto it = slots_.find(slot);
    if (it == slots_.end()) {
        slots_.insert(slot, value);
        order_.append(slot);
    } else {
        *it = value;
    }
}

bool RemoteSharedObject::takeAnswer(const QString& slot) {
    auto it = pending_.find(slot);
    if (it == pending_.end()) return false;
    if (--*it <= 0) pending_.erase(it);
    return true;
}

void RemoteSharedObject::onChannelClosed() {
    connected_ = false;
    inUse_ = false;
    pending_.clear();
    inbox_.clear();
}

void RemoteSharedObject::onChannelMessage(quint8 messageType, const QByteArray& body) {
    auto decoded = decodeSharedObjectMessage(body, messageType);
    if (!decoded) {
        qCWarning(lcSharedObject) << "dropping a shared object message:" << decoded.error().toString();
        return;
    }
    if (decoded->name != name_ || decoded->persistent != persistent_) return;
    if (!usedOnCurrentSession()) {
        qCDebug(lcSharedObject) << "ignoring a message for" << name_ << "while not in use on this session";
        return;
    }
    // A handler of our signals may make the channel deliver the next message at once (a synchronous
    // transport): it waits its turn so that every sync sees the messages in order.
    inbox_.append(std::move(decoded).value());
    if (dispatching_) return;
    dispatching_ = true;
    QPointer<RemoteSharedObject> self(this);
    while (!inbox_.isEmpty()) {
        const SharedObjectMessage next = inbox_.takeFirst();
        if (!apply(next) || !self) return;
    }
    dispatching_ = false;
}

bool RemoteSharedObject::emitSync(QVariantList& changes) {
    if (changes.isEmpty()) return true;
    QPointer<RemoteSharedObject> self(this);
    const QVariantList list = std::exchange(changes, QVariantList());
    emit sync(list);
    return !self.isNull();
}

bool RemoteSharedObject::apply(const SharedObjectMessage& message) {
    QPointer<RemoteSharedObject> self(this);
    QVariantList changes;
    version_ = message.version;
    for (qsizetype i = 0; i < message.events.size(); ++i) {
        const SharedObjectEvent& e = message.events[i];
        switch (e.type) {
        case SharedObjectEventType::UseSuccess: {
            connected_ = true;
            // A persistent object gets no Clear, but its data was dropped at connect all the same.
            const bool clearFollows =
                i + 1 < message.events.size() && message.events[i + 1].type == SharedObjectEventType::Clear;
            if (!clearFollows) {
                order_.clear();
                slots_.clear();
                changes.append(changeEntry(QStringLiteral("clear")));
            }
            break;
        }
        case SharedObjectEventType::Clear:
            order_.clear();
            slots_.clear();
            changes.append(changeEntry(QStringLiteral("clear")));
            break;
        case SharedObjectEventType::Change: {
            const bool answer = takeAnswer(e.name);
            auto it = slots_.constFind(e.name);
            const bool had = it != slots_.constEnd();
            const AmfValue old = had ? *it : AmfValue();
            putSlot(e.name, e.value);
            changes.append(changeEntry(answer ? QStringLiteral("reject") : QStringLiteral("change"), e.name,
                                       had ? &old : nullptr));
            break;
        }
        case SharedObjectEventType::Success:
            takeAnswer(e.name);
            changes.append(changeEntry(QStringLiteral("success"), e.name));
            break;
        case SharedObjectEventType::Remove: {
            const bool answer = takeAnswer(e.name);
            auto it = slots_.constFind(e.name);
            const bool had = it != slots_.constEnd();
            const AmfValue old = had ? *it : AmfValue();
            if (had) {
                slots_.remove(e.name);
                order_.removeOne(e.name);
            }
            // A refused new slot comes back as a Remove: our value is gone again.
            if (had || answer)
                changes.append(changeEntry(answer ? QStringLiteral("reject") : QStringLiteral("delete"),
                                           e.name, had ? &old : nullptr));
            break;
        }
        case SharedObjectEventType::SendMessage: {
            if (!emitSync(changes)) return false;
            QVariantList args;
            args.reserve(e.arguments.size());
            for (const AmfValue& a : e.arguments)
                args.append(a.toQVariant());
            emit messageReceived(e.name, args);
            if (!self) return false;
            break;
        }
        case SharedObjectEventType::Status:
            if (!emitSync(changes)) return false;
            qCInfo(lcSharedObject) << "status on shared object" << name_ << ":" << e.code << e.level;
            emit statusReceived(e.code, e.level);
            if (!self) return false;
            break;
        default:
            qCDebug(lcSharedObject) << "ignoring" << sharedObjectEventTypeName(e.type) << "from the server on"
                                    << name_;
            break;
        }
    }
    return emitSync(changes);
}

} // namespace rtmp
