#pragma once
// A shared object that the server keeps, seen from the client: its slots, the synchronisations the
// server sends, and the client's own change requests.
//
// Life: getRemote(name, uri, persistent) (or the constructor), then connect(connection) sends Use; the
// server answers with the initial synchronisation (Use Success, Clear for a temporary object, a Change
// per slot). Every message from the server that changes something ends in one `sync` signal whose list
// says what changed, in order, as maps:
//   {"code": "clear"}                                 the data was emptied (always first in the initial
//                                                     synchronisation after a connect)
//   {"code": "change",  "name": slot, "oldValue": v}  another party (or the server) changed the slot
//   {"code": "success", "name": slot}                 the server took our change of the slot
//   {"code": "reject",  "name": slot, "oldValue": v}  the server refused our change and sent its value
//   {"code": "delete",  "name": slot, "oldValue": v}  the slot is gone
// "oldValue" is there only when the slot had a value before. `data()` already holds the new state when
// `sync` is emitted.
//
// connect() again (after a reconnect, or on another connection) starts afresh: data and pending
// requests are dropped and Use goes out on the connection's new session. When the connection ends the
// object keeps its data but is no longer connected. Messages go as type 19 on AMF0 sessions and as type
// 16 on AMF3 sessions; both are read. Messages for other objects on the same connection are ignored
// (matched by name and persistence), and a message that does not decode is logged and dropped.
//
// Our change requests are answered in order, slot by slot: Success, or the server's value in a Change,
// which is reported as "reject". Two clients writing one slot at the same moment may see a change of
// the other as the answer to their own; the server's value still wins in the end for the one whose
// request came last. Slots a server alone writes (the participant list) are not affected.

#include "rtmp/amf/AmfCommand.h"
#include "rtmp/amf/AmfValue.h"
#include "rtmp/sharedobject/SharedObjectMessage.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSharedPointer>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

namespace rtmp {

class MediaConnection;
class SharedObjectChannel;
class MediaConnectionChannel;

class RemoteSharedObject : public QObject {
    Q_OBJECT
public:
    // One object per (name, uri, persistence) while anyone holds it: a second call returns the same
    // object, so a reconnect reuses it. The object goes (with a Release) when the last holder lets go.
    static QSharedPointer<RemoteSharedObject> getRemote(const QString& name, const QString& uri,
                                                        bool persistent = false);

    RemoteSharedObject(const QString& name, const QString& uri, bool persistent, QObject* parent = nullptr);
    // Sends Release when still in use (see close()).
    ~RemoteSharedObject() override;

    QString name() const { return name_; }
    QString uri() const { return uri_; }
    bool isPersistent() const { return persistent_; }

    // Sends Use on the connection's current session (AMF0 or AMF3 as agreed there). False when the
    // connection is not connected; the object is then not attached to it.
    bool connect(MediaConnection* connection);
    // The same over any channel (not owned; it must outlive its use here or be a QObject that dies
    // cleanly: the object notices).
    bool connect(SharedObjectChannel* channel);
    // Sends Release and detaches. The data stays readable; connect() starts again. The server keeps one
    // user per connection and name, so no Release goes while another object of the same name and
    // persistence uses the same connection (an older object dropped after a newer one connected).
    void close();
    // Use Success received on the current session.
    bool isConnected() const { return connected_; }

    // The slots as Qt values (see AmfValue::toQVariant), and as they came on the wire.
    QVariantMap data() const;
    QVariant value(const QString& slot) const;
    AmfValue amfValue(const QString& slot) const { return slots_.value(slot); }
    QStringList slotNames() const { return order_; }
    // The version the server last sent.
    quint32 version() const { return version_; }

    // Asks the server to take the slot's current value again (it confirms with a synchronisation).
    // False, sending nothing, when the slot does not exist or the channel is not open.
    bool setDirty(const QString& slot);
    // Sets the slot locally and asks the server to take it; an invalid QVariant deletes the slot.
    // While not connected only the local copy changes (a later connect replaces it). Returns whether a
    // request went out. (Hides QObject::setProperty on this type: a slot is not a Qt property.)
    bool setProperty(const QString& slot, const QVariant& value);
    bool setAmfValue(const QString& slot, const AmfValue& value);
    // Send Message: the server hands `handler` and the arguments to every user of the object.
    bool send(const QString& handler, const QVariantList& arguments = {});

signals:
    void sync(const QVariantList& changeList);
    // A Send Message from the server or another client.
    void messageReceived(const QString& handler, const QVariantList& arguments);
    // A Status event ("SharedObject.ObjectCreationFailed", "error", ...).
    void statusReceived(const QString& code, const QString& level);

private:
    // Release, unless another object of this name still uses the same connection.
    void releaseOnServer();
    // Use went out on the session that is current now.
    bool usedOnCurrentSession() const;
    bool sameConnection(const RemoteSharedObject& other) const;
    void attach(SharedObjectChannel* channel);
    void detach();
    void resetState();
    bool sendEvents(const QList<SharedObjectEvent>& events);
    // Sends a Request Change / Request Remove and waits for its answer.
    bool request(const QString& slot, const SharedObjectEvent& event);
    void onChannelMessage(quint8 messageType, const QByteArray& body);
    void onChannelClosed();
    // Both return false when a handler deleted the object.
    bool apply(const SharedObjectMessage& message);
    bool emitSync(QVariantList& changes);
    void putSlot(const QString& slot, const AmfValue& value);
    // Counts off one answer to our requests on the slot; false when none was waiting.
    bool takeAnswer(const QString& slot);

    QString name_;
    QString uri_;
    bool persistent_;

    QPointer<SharedObjectChannel> channel_;
    MediaConnectionChannel* ownChannel_ = nullptr; // when connected through a MediaConnection
    bool inUse_ = false;                           // Use went out on the channel's current session
    quint64 useSession_ = 0;                       // the session it went out on
    bool connected_ = false;                       // and Use Success came back
    bool dispatching_ = false;
    QList<SharedObjectMessage> inbox_;

    QStringList order_;
    QHash<QString, AmfValue> slots_;
    QHash<QString, int> pending_; // our requests per slot not answered yet
    quint32 version_ = 0;

    friend struct RemoteSharedObjectDisposer;
};

} // namespace rtmp
