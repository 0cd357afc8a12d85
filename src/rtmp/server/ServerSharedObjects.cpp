#include "rtmp/server/ServerSharedObjects.h"

#include "rtmp/amf/Amf3.h"

namespace rtmp {

namespace {

QString objectKey(const QString& name, bool persistent) {
    return (persistent ? QLatin1Char('P') : QLatin1Char('T')) + name;
}

// What a slot costs against the limits: its name and its value as AMF3.
qsizetype slotCost(const QString& slot, const AmfValue& value, bool* encodable = nullptr) {
    auto encoded = encodeAmf3(value);
    if (encodable) *encodable = encoded.ok();
    return slot.toUtf8().size() + (encoded.ok() ? encoded->size() : 0);
}

const QString kObjectCreationFailed = QStringLiteral("SharedObject.ObjectCreationFailed");

} // namespace

struct ServerSharedObjects::Object {
    QString name;
    bool persistent = false;
    quint32 version = 0;
    QStringList order; // slot names, in the order first set
    QHash<QString, AmfValue> values;
    QHash<QString, qsizetype> slotBytes;
    qsizetype bytes = 0;
    QList<ClientId> users; // in the order they came
    bool held = false;     // by the application
    bool clientWritable = true;

    void put(Scope& scope, const QString& slot, const AmfValue& value, qsizetype cost);
    bool erase(Scope& scope, const QString& slot);
};

struct ServerSharedObjects::Scope {
    QHash<QString, std::shared_ptr<Object>> objects;
    qsizetype bytes = 0;
};

void ServerSharedObjects::Object::put(Scope& scope, const QString& slot, const AmfValue& value,
                                      qsizetype cost) {
    auto it = values.find(slot);
    if (it == values.end()) {
        values.insert(slot, value);
        order.append(slot);
    } else {
        *it = value;
    }
    const qsizetype before = slotBytes.value(slot, 0);
    slotBytes.insert(slot, cost);
    bytes += cost - before;
    scope.bytes += cost - before;
    ++version;
}

bool ServerSharedObjects::Object::erase(Scope& scope, const QString& slot) {
    if (!values.remove(slot)) return false;
    order.removeOne(slot);
    const qsizetype before = slotBytes.take(slot);
    bytes -= before;
    scope.bytes -= before;
    ++version;
    return true;
}

// Collects the events of one step per recipient: each client gets at most one message, its events in
// the order they arose, stamped with the object's version at the end of the step.
class ServerSharedObjects::Batch {
public:
    Batch(const QString& name, bool persistent) : name_(name), persistent_(persistent) {}

    void post(ClientId client, const SharedObjectEvent& event) {
        auto it = index_.constFind(client);
        qsizetype at;
        if (it == index_.constEnd()) {
            at = out_.size();
            index_.insert(client, at);
            Outgoing o;
            o.client = client;
            o.message.name = name_;
            o.message.persistent = persistent_;
            out_.append(std::move(o));
        } else {
            at = *it;
        }
        out_[at].message.events.append(event);
    }

    void setVersion(quint32 version) { version_ = version; }

    QList<Outgoing> finish() {
        for (Outgoing& o : out_)
            o.message.version = version_;
        return std::move(out_);
    }

private:
    QString name_;
    bool persistent_;
    quint32 version_ = 0;
    QList<Outgoing> out_;
    QHash<ClientId, qsizetype> index_;
};

ServerSharedObjects::ServerSharedObjects() = default;
ServerSharedObjects::ServerSharedObjects(const Limits& limits) : limits_(limits) {}
ServerSharedObjects::~ServerSharedObjects() = default;

ServerSharedObjects::Object* ServerSharedObjects::find(const QString& scope, const QString& name,
                                                       bool persistent) const {
    auto s = scopes_.constFind(scope);
    if (s == scopes_.constEnd()) return nullptr;
    auto o = (*s)->objects.constFind(objectKey(name, persistent));
    return o == (*s)->objects.constEnd() ? nullptr : o->get();
}

ServerSharedObjects::Object* ServerSharedObjects::findOrCreate(const QString& scope, const QString& name,
                                                               bool persistent, bool byClient) {
    if (Object* existing = find(scope, name, persistent)) return existing;
    auto& s = scopes_[scope];
    if (!s) s = std::make_shared<Scope>();
    if (byClient && s->objects.size() >= limits_.maxObjectsPerScope) {
        qCWarning(lcSharedObject) << "refusing a new shared object in" << scope << ":" << s->objects.size()
                                  << "objects already";
        if (s->objects.isEmpty()) scopes_.remove(scope);
        return nullptr;
    }
    auto object = std::make_shared<Object>();
    object->name = name;
    object->persistent = persistent;
    Object* raw = object.get();
    s->objects.insert(objectKey(name, persistent), std::move(object));
    return raw;
}

void ServerSharedObjects::dropIfUnused(const QString& scope, Object* object) {
    if (!object || object->persistent || object->held || !object->users.isEmpty()) return;
    auto s = scopes_.find(scope);
    if (s == scopes_.end()) return;
    (*s)->bytes -= object->bytes;
    (*s)->objects.remove(objectKey(object->name, object->persistent)); // `object` is gone from here on
    if ((*s)->objects.isEmpty()) scopes_.erase(s);
}

void ServerSharedObjects::use(Batch& batch, Scope&, Object& object, ClientId client) {
    if (!object.users.contains(client)) object.users.append(client);
    batch.post(client, SharedObjectEvent::useSuccess());
    if (!object.persistent) batch.post(client, SharedObjectEvent::clear());
    for (const QString& slot : std::as_const(object.order))
        batch.post(client, SharedObjectEvent::change(slot, object.values.value(slot)));
}

void ServerSharedObjects::reject(Batch& batch, Object& object, ClientId client, const QString& slot) {
    auto it = object.values.constFind(slot);
    if (it != object.values.constEnd())
        batch.post(client, SharedObjectEvent::change(slot, *it));
    else
        batch.post(client, SharedObjectEvent::remove(slot));
}

void ServerSharedObjects::requestChange(Batch& batch, Scope& scope, Object& object, ClientId client,
                                        const SharedObjectEvent& e) {
    if (!object.clientWritable) {
        qCDebug(lcSharedObject) << "client" << client << "may not change" << object.name;
        reject(batch, object, client, e.name);
        return;
    }
    bool encodable = false;
    const qsizetype cost = slotCost(e.name, e.value, &encodable);
    const qsizetype before = object.slotBytes.value(e.name, 0);
    const bool isNew = !object.values.contains(e.name);
    const char* refusal = nullptr;
    if (!encodable)
        refusal = "a value that cannot be sent on";
    else if (isNew && object.values.size() >= limits_.maxSlotsPerObject)
        refusal = "too many values";
    else if (object.bytes - before + cost > limits_.maxBytesPerObject)
        refusal = "the object's byte limit";
    else if (scope.bytes - before + cost > limits_.maxBytesPerScope)
        refusal = "the scope's byte limit";
    if (refusal) {
        qCWarning(lcSharedObject) << "refusing a change of" << object.name << "slot" << e.name << "by client"
                                  << client << ":" << refusal;
        reject(batch, object, client, e.name);
        return;
    }
    object.put(scope, e.name, e.value, cost);
    batch.post(client, SharedObjectEvent::success(e.name));
    for (ClientId other : std::as_const(object.users))
        if (other != client) batch.post(other, SharedObjectEvent::change(e.name, e.value));
}

void ServerSharedObjects::requestRemove(Batch& batch, Scope& scope, Object& object, ClientId client,
                                        const SharedObjectEvent& e) {
    if (!object.clientWritable) {
        reject(batch, object, client, e.name);
        return;
    }
    const bool existed = object.erase(scope, e.name);
    batch.post(client, SharedObjectEvent::success(e.name));
    if (existed)
        for (ClientId other : std::as_const(object.users))
            if (other != client) batch.post(other, SharedObjectEvent::remove(e.name));
}

QList<ServerSharedObjects::Outgoing> ServerSharedObjects::handleMessage(const QString& scope, ClientId client,
                                                                        const SharedObjectMessage& message) {
    Batch batch(message.name, message.persistent);
    Object* object = find(scope, message.name, message.persistent);
    if (object) batch.setVersion(object->version);

    for (const SharedObjectEvent& e : message.events) {
        if (e.type == SharedObjectEventType::Use) {
            object = findOrCreate(scope, message.name, message.persistent, true);
            if (!object) {
                batch.post(client, SharedObjectEvent::status(kObjectCreationFailed, QStringLiteral("error")));
                continue;
            }
            use(batch, *scopes_.value(scope), *object, client);
            batch.setVersion(object->version);
            continue;
        }
        if (!object || !object->users.contains(client)) {
            qCDebug(lcSharedObject) << "ignoring" << sharedObjectEventTypeName(e.type) << "on" << message.name
                                    << "from client" << client << "that does not use it";
            continue;
        }
        Scope& s = *scopes_.value(scope);
        switch (e.type) {
        case SharedObjectEventType::Release:
            object->users.removeOne(client);
            batch.setVersion(object->version);
            dropIfUnused(scope, object);
            object = find(scope, message.name, message.persistent);
            continue;
        case SharedObjectEventType::RequestChange:
            requestChange(batch, s, *object, client, e);
            break;
        case SharedObjectEventType::RequestRemove:
            requestRemove(batch, s, *object, client, e);
            break;
        case SharedObjectEventType::SendMessage:
            for (ClientId user : std::as_const(object->users))
                batch.post(user, e);
            break;
        default:
            qCDebug(lcSharedObject) << "ignoring" << sharedObjectEventTypeName(e.type) << "from client"
                                    << client;
            break;
        }
        batch.setVersion(object->version);
    }
    return batch.finish();
}

void ServerSharedObjects::clientDisconnected(ClientId client) {
    const QStringList scopeNames = scopes_.keys();
    for (const QString& scope : scopeNames) {
        auto s = scopes_.value(scope);
        QList<Object*> left;
        for (const auto& object : std::as_const(s->objects))
            if (object->users.removeOne(client)) left.append(object.get());
        for (Object* object : std::as_const(left))
            dropIfUnused(scope, object);
    }
}

QList<ServerSharedObjects::Outgoing> ServerSharedObjects::setSlot(const QString& scope, const QString& name,
                                                                  const QString& slot, const AmfValue& value,
                                                                  bool persistent) {
    Object* object = findOrCreate(scope, name, persistent, false);
    object->held = true;
    object->put(*scopes_.value(scope), slot, value, slotCost(slot, value));
    Batch batch(name, persistent);
    for (ClientId user : std::as_const(object->users))
        batch.post(user, SharedObjectEvent::change(slot, value));
    batch.setVersion(object->version);
    return batch.finish();
}

QList<ServerSharedObjects::Outgoing> ServerSharedObjects::deleteSlot(const QString& scope,
                                                                     const QString& name, const QString& slot,
                                                                     bool persistent) {
    Object* object = find(scope, name, persistent);
    if (!object || !object->erase(*scopes_.value(scope), slot)) return {};
    Batch batch(name, persistent);
    for (ClientId user : std::as_const(object->users))
        batch.post(user, SharedObjectEvent::remove(slot));
    batch.setVersion(object->version);
    return batch.finish();
}

QList<ServerSharedObjects::Outgoing>
ServerSharedObjects::sendMessage(const QString& scope, const QString& name, const QString& handler,
                                 const QList<AmfValue>& arguments, bool persistent) {
    Object* object = find(scope, name, persistent);
    if (!object) return {};
    Batch batch(name, persistent);
    for (ClientId user : std::as_const(object->users))
        batch.post(user, SharedObjectEvent::sendMessage(handler, arguments));
    batch.setVersion(object->version);
    return batch.finish();
}

void ServerSharedObjects::setClientWritable(const QString& scope, const QString& name, bool writable,
                                            bool persistent) {
    Object* object = findOrCreate(scope, name, persistent, false);
    object->held = true;
    object->clientWritable = writable;
}

void ServerSharedObjects::releaseObject(const QString& scope, const QString& name, bool persistent) {
    Object* object = find(scope, name, persistent);
    if (!object) return;
    object->held = false;
    dropIfUnused(scope, object);
}

bool ServerSharedObjects::contains(const QString& scope, const QString& name, bool persistent) const {
    return find(scope, name, persistent) != nullptr;
}

AmfValue ServerSharedObjects::slot(const QString& scope, const QString& name, const QString& slot,
                                   bool persistent) const {
    const Object* object = find(scope, name, persistent);
    return object ? object->values.value(slot) : AmfValue();
}

QStringList ServerSharedObjects::slotNames(const QString& scope, const QString& name, bool persistent) const {
    const Object* object = find(scope, name, persistent);
    return object ? object->order : QStringList();
}

quint32 ServerSharedObjects::version(const QString& scope, const QString& name, bool persistent) const {
    const Object* object = find(scope, name, persistent);
    return object ? object->version : 0;
}

QList<ServerSharedObjects::ClientId> ServerSharedObjects::users(const QString& scope, const QString& name,
                                                                bool persistent) const {
    const Object* object = find(scope, name, persistent);
    return object ? object->users : QList<ClientId>();
}

int ServerSharedObjects::objectCount(const QString& scope) const {
    auto s = scopes_.constFind(scope);
    return s == scopes_.constEnd() ? 0 : int((*s)->objects.size());
}

} // namespace rtmp
