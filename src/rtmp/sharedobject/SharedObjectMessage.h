#pragma once
// Body of a shared object message: type 19 (AMF0) or type 16 (AMF3).
//
//   [type 16 only: one format byte, 0x00]
//   name        u16 length + UTF-8, no marker
//   version     u32
//   persistence u32   (we write 2 persistent / 0 temporary; any non-zero reads as persistent)
//   reserved    4 bytes (written as zero, ignored on read)
//   events      type u8, length u32, data (length bytes), repeated to the end of the body
//
// Event data by type:
//   Use, Release, Clear, Use Success   empty (extra bytes are ignored on read)
//   Request Change, Change             slot name (u16 string) + value; on read one event may carry
//                                      several name/value pairs: each becomes an event of its own
//   Success, Remove, Request Remove    slot name (u16 string)
//   Send Message                       handler as an AMF0 string value (with marker) + argument values
//   Status                             two u16 strings, code and level; peers write them in either
//                                      order, so the one with a "." is the code
//
// Values: in type 19 plain AMF0 (a 0x11 + AMF3 value is read too). In type 16 we write every value as
// 0x11 + AMF3 (the form commands use); on read a value is 0x11 + AMF3, plain AMF0, or plain AMF3 (some
// peers leave the marker out): a value without 0x11 is taken as AMF0 unless only the AMF3 reading
// fills its event exactly.
//
// Unknown event types are skipped by their length. Anything else that does not fit (an event longer
// than the bytes left, a value running past its event, a truncated header) fails the whole message:
// applying half of a broken update would leave the object out of step with the server.

#include "rtmp/Result.h"
#include "rtmp/amf/Amf3.h"
#include "rtmp/amf/AmfCommand.h"
#include "rtmp/amf/AmfValue.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QLoggingCategory>
#include <QMetaType>
#include <QString>

Q_DECLARE_LOGGING_CATEGORY(lcSharedObject)

namespace rtmp {

enum class SharedObjectEventType : quint8 {
    Use = 1,
    Release = 2,
    RequestChange = 3,
    Change = 4,
    Success = 5,
    SendMessage = 6,
    Status = 7,
    Clear = 8,
    Remove = 9,
    RequestRemove = 10,
    UseSuccess = 11,
};

// "Use", "Change", ...; "event 42" for a number we do not know.
QString sharedObjectEventTypeName(SharedObjectEventType type);

struct SharedObjectEvent {
    SharedObjectEventType type = SharedObjectEventType::Use;
    QString name;   // slot (Request Change, Change, Success, Remove, Request Remove); handler (Send Message)
    AmfValue value; // Request Change, Change
    QList<AmfValue> arguments; // Send Message
    QString code;              // Status
    QString level;             // Status

    static SharedObjectEvent use() { return make(SharedObjectEventType::Use); }
    static SharedObjectEvent release() { return make(SharedObjectEventType::Release); }
    static SharedObjectEvent clear() { return make(SharedObjectEventType::Clear); }
    static SharedObjectEvent useSuccess() { return make(SharedObjectEventType::UseSuccess); }
    static SharedObjectEvent requestChange(const QString& slot, const AmfValue& value);
    static SharedObjectEvent change(const QString& slot, const AmfValue& value);
    static SharedObjectEvent success(const QString& slot);
    static SharedObjectEvent remove(const QString& slot);
    static SharedObjectEvent requestRemove(const QString& slot);
    static SharedObjectEvent sendMessage(const QString& handler, const QList<AmfValue>& arguments);
    static SharedObjectEvent status(const QString& code, const QString& level);

    bool operator==(const SharedObjectEvent& other) const;
    bool operator!=(const SharedObjectEvent& other) const { return !(*this == other); }
    // For logs and test failures: Change("slot", {"a": 1})
    QString toDebugString() const;

private:
    static SharedObjectEvent make(SharedObjectEventType type) {
        SharedObjectEvent e;
        e.type = type;
        return e;
    }
};

struct SharedObjectMessage {
    QString name;
    quint32 version = 0;
    bool persistent = false;
    QList<SharedObjectEvent> events;

    bool operator==(const SharedObjectMessage& other) const;
    bool operator!=(const SharedObjectMessage& other) const { return !(*this == other); }
    QString toDebugString() const;
};

struct SharedObjectLimits {
    // Each event costs at least 5 bytes of input but far more in memory: a cap keeps a 16 MB body of
    // empty events from turning into millions of objects.
    qsizetype maxEvents = 65536;
    AmfLimits amf;
};

// 19 for AMF0, 16 for AMF3.
quint8 sharedObjectMessageType(AmfEncoding encoding);
// True for types 16 and 19.
bool isSharedObjectMessageType(quint8 messageType);

// `messageType` 19 or 16 (anything else is an error).
Result<SharedObjectMessage>
decodeSharedObjectMessage(QByteArrayView body, quint8 messageType,
                          const SharedObjectLimits& limits = SharedObjectLimits());
// The body for type sharedObjectMessageType(encoding). Fails on a name over 65535 UTF-8 bytes, a value
// that cannot be encoded, or a body over the 16 MB protocol limit.
Result<QByteArray> encodeSharedObjectMessage(const SharedObjectMessage& message, AmfEncoding encoding);

} // namespace rtmp

Q_DECLARE_METATYPE(rtmp::SharedObjectMessage)
