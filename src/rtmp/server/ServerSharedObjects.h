#pragma once
// The server's shared objects, one registry for every application path ("scope"). Pure logic: it takes
// the messages clients sent (already decoded) and the application's own changes, and answers with the
// messages to deliver, as (client, message) pairs; the session layer encodes each in the encoding of
// the client's connection and sends it on message stream 0.
//
// Behaviour:
//   Use                 the client becomes a user; it gets Use Success, Clear (temporary objects only:
//                       a persistent object's client may keep a copy) and a Change per slot, in the
//                       order the slots were first set. An object is made on first use.
//   Request Change      when allowed: the slot takes the value, the version rises, the sender gets
//                       Success and every other user a Change. When refused (object not writable by
//                       clients, or over a limit): the sender alone gets the slot's current value
//                       (Change, or Remove when it has none), which its object reports as a reject.
//   Request Remove      the same, with Remove to the others.
//   Send Message        to every user, the sender included.
//   Release             the client stops using the object.
// Events from a client that does not use the object (other than Use) are ignored, as are the kinds only
// servers send. A temporary object is dropped when its last user leaves, unless the application holds
// it; persistent objects stay for the life of the registry (nothing is written to disk).
//
// The application's setSlot / deleteSlot / sendMessage reach every user. setSlot and setClientWritable
// make the object when needed and hold it, so a list the application keeps (the participant list)
// survives the moments when no client is using it.
//
// Limits guard against clients: objects per scope, slots per object and bytes per object and per scope
// (a slot's bytes are its name and its value as AMF3). The application's own changes are not limited.

#include "rtmp/amf/AmfValue.h"
#include "rtmp/sharedobject/SharedObjectMessage.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <memory>

namespace rtmp {

class ServerSharedObjects {
public:
    using ClientId = quint64;

    struct Outgoing {
        ClientId client = 0;
        SharedObjectMessage message;
    };

    struct Limits {
        int maxObjectsPerScope = 256;
        int maxSlotsPerObject = 4096;
        qsizetype maxBytesPerObject = 4 * 1024 * 1024;
        qsizetype maxBytesPerScope = 32 * 1024 * 1024;
    };

    ServerSharedObjects();
    explicit ServerSharedObjects(const Limits& limits);
    ~ServerSharedObjects();
    ServerSharedObjects(const ServerSharedObjects&) = delete;
    ServerSharedObjects& operator=(const ServerSharedObjects&) = delete;

    // ---- from clients ----
    // A message that `client`, connected to application path `scope`, sent.
    QList<Outgoing> handleMessage(const QString& scope, ClientId client, const SharedObjectMessage& message);
    // The client's connection ended: it leaves every object it used. Nothing is sent to anyone.
    void clientDisconnected(ClientId client);

    // ---- from the application ----
    QList<Outgoing> setSlot(const QString& scope, const QString& name, const QString& slot,
                            const AmfValue& value, bool persistent = false);
    // Nothing happens (and nothing is made) when the object or the slot does not exist.
    QList<Outgoing> deleteSlot(const QString& scope, const QString& name, const QString& slot,
                               bool persistent = false);
    QList<Outgoing> sendMessage(const QString& scope, const QString& name, const QString& handler,
                                const QList<AmfValue>& arguments, bool persistent = false);
    // Whether clients' Request Change / Request Remove are applied (default true). Holds the object.
    void setClientWritable(const QString& scope, const QString& name, bool writable, bool persistent = false);
    // Ends the application's hold: a temporary object without users is dropped at once.
    void releaseObject(const QString& scope, const QString& name, bool persistent = false);

    // ---- queries ----
    bool contains(const QString& scope, const QString& name, bool persistent = false) const;
    AmfValue slot(const QString& scope, const QString& name, const QString& slot,
                  bool persistent = false) const;
    // In the order the slots were first set.
    QStringList slotNames(const QString& scope, const QString& name, bool persistent = false) const;
    quint32 version(const QString& scope, const QString& name, bool persistent = false) const;
    QList<ClientId> users(const QString& scope, const QString& name, bool persistent = false) const;
    int objectCount(const QString& scope) const;

private:
    struct Object;
    struct Scope;
    class Batch;

    Object* find(const QString& scope, const QString& name, bool persistent) const;
    Object* findOrCreate(const QString& scope, const QString& name, bool persistent, bool byClient);
    void dropIfUnused(const QString& scope, Object* object);

    void use(Batch& batch, Scope& scope, Object& object, ClientId client);
    void requestChange(Batch& batch, Scope& scope, Object& object, ClientId client,
                       const SharedObjectEvent& e);
    void requestRemove(Batch& batch, Scope& scope, Object& object, ClientId client,
                       const SharedObjectEvent& e);
    void reject(Batch& batch, Object& object, ClientId client, const QString& slot);

    Limits limits_;
    QHash<QString, std::shared_ptr<Scope>> scopes_;
};

} // namespace rtmp
