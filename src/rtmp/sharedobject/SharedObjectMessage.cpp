#include "rtmp/sharedobject/SharedObjectMessage.h"

#include "rtmp/amf/Amf0.h"
#include "rtmp/amf/ByteReader.h"
#include "rtmp/amf/ByteWriter.h"
#include "rtmp/wire/RtmpMessage.h"

#include <optional>

Q_LOGGING_CATEGORY(lcSharedObject, "parlivo.rtmp.sharedobject")

namespace rtmp {

namespace {

constexpr quint8 kAmf3Switch = 0x11;
constexpr quint32 kPersistentFlag = 2;
constexpr qsizetype kEventHeaderSize = 5;

bool knownEventType(quint8 type) {
    return type >= quint8(SharedObjectEventType::Use) && type <= quint8(SharedObjectEventType::UseSuccess);
}

QString quoted(const QString& text) {
    return QLatin1Char('"') + text + QLatin1Char('"');
}

// Reads the events of one body. Holds the body-wide AMF0 decoder so that AMF0 references (0x07) and the
// AMF3 tables behind 0x11 values carry across the events of the message, as they do in commands.
class EventParser {
public:
    EventParser(QByteArrayView body, qsizetype start, bool amf3, const SharedObjectLimits& limits)
        : body_(body), reader_(body), amf3_(amf3), limits_(limits), decoder_(reader_, limits.amf) {
        reader_.skip(start);
    }

    ByteReader& reader() { return reader_; }

    Result<QList<SharedObjectEvent>> parseAll() {
        QList<SharedObjectEvent> events;
        int index = 0;
        while (!reader_.atEnd()) {
            const qsizetype at = reader_.position();
            if (reader_.remaining() < kEventHeaderSize)
                return Error(QStringLiteral("event header needs %1 bytes, %2 left")
                                 .arg(kEventHeaderSize)
                                 .arg(reader_.remaining()),
                             at)
                    .within(QStringLiteral("event %1").arg(index));
            const quint8 type = reader_.u8();
            const quint32 length = reader_.u32();
            if (qint64(length) > qint64(reader_.remaining()))
                return Error(QStringLiteral("event length %1 exceeds the %2 bytes left")
                                 .arg(length)
                                 .arg(reader_.remaining()),
                             at + 1)
                    .within(QStringLiteral("event %1").arg(index));
            end_ = reader_.position() + qsizetype(length);
            if (!knownEventType(type)) {
                qCDebug(lcSharedObject)
                    << "skipping shared object event of unknown type" << type << "length" << length;
                reader_.skip(qsizetype(length));
            } else {
                auto parsed = parseEvent(SharedObjectEventType(type), events);
                if (!parsed)
                    return std::move(parsed.error())
                        .within(QStringLiteral("event %1 (%2)")
                                    .arg(index)
                                    .arg(sharedObjectEventTypeName(SharedObjectEventType(type))));
                // Trailing bytes of fixed-shape events are ignored.
                reader_.skip(end_ - reader_.position());
            }
            if (events.size() > limits_.maxEvents)
                return Error(QStringLiteral("more than %1 events").arg(limits_.maxEvents), at);
            ++index;
        }
        return events;
    }

private:
    qsizetype left() const { return end_ - reader_.position(); }

    Result<void> checkInside(const char* what) const {
        if (reader_.failed() || reader_.position() > end_)
            return Error(QStringLiteral("%1 runs past the end of its event").arg(QLatin1String(what)),
                         reader_.position());
        return {};
    }

    Result<QString> name(const char* what) {
        if (left() < 2)
            return Error(QStringLiteral("%1 missing").arg(QLatin1String(what)), reader_.position());
        auto text = Amf0Decoder::readShortString(reader_);
        if (!text) return std::move(text.error()).within(QLatin1String(what));
        if (auto inside = checkInside(what); !inside) return inside.error();
        return text;
    }

    Result<AmfValue> value() {
        if (left() < 1) return Error(QStringLiteral("value missing"), reader_.position());
        quint8 marker = 0;
        reader_.peekU8(marker);
        if (!amf3_ || marker == kAmf3Switch) {
            auto v = decoder_.read();
            if (!v) return v;
            if (auto inside = checkInside("value"); !inside) return inside.error();
            return v;
        }
        return bareValueInAmf3Message();
    }

    // A type 16 value without the 0x11 switch: AMF0 or AMF3. The two readings are tried on the rest of
    // the event alone (fresh reference tables: peers that leave the switch out do not reference across
    // values). AMF0 wins unless only AMF3 ends exactly at the end of the event.
    Result<AmfValue> bareValueInAmf3Message() {
        const qsizetype start = reader_.position();
        const QByteArrayView rest = body_.sliced(start, left());

        ByteReader r0(rest);
        Amf0Decoder d0(r0, limits_.amf);
        auto v0 = d0.read();
        const bool ok0 = v0.ok() && !r0.failed();
        const qsizetype used0 = r0.position();

        ByteReader r3(rest);
        Amf3Decoder d3(r3, limits_.amf);
        auto v3 = d3.read();
        const bool ok3 = v3.ok() && !r3.failed();
        const qsizetype used3 = r3.position();

        const bool pickAmf3 = ok3 && used3 == rest.size() && (!ok0 || used0 != rest.size());
        if (pickAmf3) {
            reader_.skip(used3);
            return std::move(v3).value();
        }
        if (ok0) {
            reader_.skip(used0);
            return std::move(v0).value();
        }
        if (ok3) {
            reader_.skip(used3);
            return std::move(v3).value();
        }
        Error e = v0.ok() ? Error(QStringLiteral("value does not fit its event")) : v0.error();
        if (!v3.ok()) e.message += QStringLiteral(" (as AMF3: %1)").arg(v3.error().message);
        e.position = e.position >= 0 ? e.position + start : start;
        return e;
    }

    // Two strings, each a bare u16 string or an AMF0 string value. Tried on the event alone; the reading
    // that fills the event exactly wins.
    Result<void> status(SharedObjectEvent& event) {
        const QByteArrayView data = body_.sliced(reader_.position(), left());
        struct Reading {
            QStringList texts;
            bool exact = false;
        };
        auto readBare = [&]() {
            Reading out;
            ByteReader r(data);
            while (out.texts.size() < 2 && r.remaining() >= 2) {
                auto t = Amf0Decoder::readShortString(r);
                if (!t || r.failed()) break;
                out.texts << t.value();
            }
            out.exact = r.atEnd() && !r.failed();
            return out;
        };
        auto readMarked = [&]() {
            Reading out;
            ByteReader r(data);
            Amf0Decoder d(r, limits_.amf);
            while (out.texts.size() < 2 && !r.atEnd()) {
                auto v = d.read();
                if (!v || r.failed() || !v->isString()) break;
                out.texts << v->toString();
            }
            out.exact = r.atEnd() && !r.failed();
            return out;
        };
        const Reading bare = readBare();
        const Reading marked = readMarked();
        const Reading* pick = nullptr;
        for (const Reading* candidate : {&bare, &marked})
            if (!pick && candidate->exact && !candidate->texts.isEmpty()) pick = candidate;
        for (const Reading* candidate : {&bare, &marked})
            if (!pick && !candidate->texts.isEmpty()) pick = candidate;
        if (!pick) return Error(QStringLiteral("status code missing"), reader_.position());

        QString first = pick->texts.value(0);
        QString second = pick->texts.value(1);
        // The code is the dotted one ("SharedObject.BadPersistence"), the level a plain word.
        if (!first.contains(QLatin1Char('.')) && second.contains(QLatin1Char('.'))) std::swap(first, second);
        event.code = first;
        event.level = second;
        return {};
    }

    Result<void> parseEvent(SharedObjectEventType type, QList<SharedObjectEvent>& events) {
        SharedObjectEvent event;
        event.type = type;
        switch (type) {
        case SharedObjectEventType::Use:
        case SharedObjectEventType::Release:
        case SharedObjectEventType::Clear:
        case SharedObjectEventType::UseSuccess:
            events.append(event);
            return {};
        case SharedObjectEventType::Success:
        case SharedObjectEventType::Remove:
        case SharedObjectEventType::RequestRemove: {
            auto slot = name("slot name");
            if (!slot) return slot.error();
            event.name = slot.value();
            events.append(event);
            return {};
        }
        case SharedObjectEventType::Change:
        case SharedObjectEventType::RequestChange: {
            // One pair per event is the usual form; some servers pack all slots into one.
            int pair = 0;
            while (left() > 0) {
                auto slot = name("slot name");
                if (!slot) return std::move(slot.error()).within(QStringLiteral("pair %1").arg(pair));
                auto v = value();
                if (!v)
                    return std::move(v.error()).within(QStringLiteral("slot %1").arg(quoted(slot.value())));
                SharedObjectEvent e = event;
                e.name = slot.value();
                e.value = std::move(v).value();
                events.append(std::move(e));
                if (events.size() > limits_.maxEvents)
                    return Error(QStringLiteral("more than %1 events").arg(limits_.maxEvents),
                                 reader_.position());
                ++pair;
            }
            return {};
        }
        case SharedObjectEventType::SendMessage: {
            auto handler = value();
            if (!handler) return std::move(handler.error()).within(QStringLiteral("handler"));
            if (!handler->isString())
                return Error(QStringLiteral("handler is not a string"), reader_.position());
            event.name = handler->toString();
            int index = 0;
            while (left() > 0) {
                auto arg = value();
                if (!arg) return std::move(arg.error()).within(QStringLiteral("argument %1").arg(index));
                event.arguments.append(std::move(arg).value());
                ++index;
            }
            events.append(event);
            return {};
        }
        case SharedObjectEventType::Status: {
            if (auto r = status(event); !r) return r;
            events.append(event);
            return {};
        }
        }
        return {};
    }

    QByteArrayView body_;
    ByteReader reader_;
    bool amf3_;
    const SharedObjectLimits& limits_;
    Amf0Decoder decoder_;
    qsizetype end_ = 0;
};

class EventWriter {
public:
    EventWriter(ByteWriter& out, bool amf3) : out_(out), amf3_(amf3), encoder_(out) {}

    Result<void> write(const SharedObjectEvent& event) {
        out_.u8(quint8(event.type));
        const qsizetype lengthAt = out_.size();
        out_.u32(0);
        if (auto r = data(event); !r) return r;
        out_.patchU32(lengthAt, quint32(out_.size() - lengthAt - 4));
        return {};
    }

private:
    Result<void> value(const AmfValue& v) { return amf3_ ? encoder_.writeAsAmf3(v) : encoder_.write(v); }

    Result<void> data(const SharedObjectEvent& event) {
        switch (event.type) {
        case SharedObjectEventType::Use:
        case SharedObjectEventType::Release:
        case SharedObjectEventType::Clear:
        case SharedObjectEventType::UseSuccess:
            return {};
        case SharedObjectEventType::Success:
        case SharedObjectEventType::Remove:
        case SharedObjectEventType::RequestRemove:
            return Amf0Encoder::writeShortString(out_, event.name);
        case SharedObjectEventType::Change:
        case SharedObjectEventType::RequestChange:
            if (auto r = Amf0Encoder::writeShortString(out_, event.name); !r) return r;
            return value(event.value);
        case SharedObjectEventType::SendMessage:
            // The handler stays a plain AMF0 string in both encodings, like a command's name.
            if (auto r = encoder_.write(AmfValue(event.name)); !r) return r;
            for (const AmfValue& arg : event.arguments)
                if (auto r = value(arg); !r) return r;
            return {};
        case SharedObjectEventType::Status:
            if (auto r = Amf0Encoder::writeShortString(out_, event.code); !r) return r;
            return Amf0Encoder::writeShortString(out_, event.level);
        }
        return Error(QStringLiteral("unknown event type %1").arg(quint8(event.type)));
    }

    ByteWriter& out_;
    bool amf3_;
    Amf0Encoder encoder_;
};

} // namespace

QString sharedObjectEventTypeName(SharedObjectEventType type) {
    switch (type) {
    case SharedObjectEventType::Use:
        return QStringLiteral("Use");
    case SharedObjectEventType::Release:
        return QStringLiteral("Release");
    case SharedObjectEventType::RequestChange:
        return QStringLiteral("Request Change");
    case SharedObjectEventType::Change:
        return QStringLiteral("Change");
    case SharedObjectEventType::Success:
        return QStringLiteral("Success");
    case SharedObjectEventType::SendMessage:
        return QStringLiteral("Send Message");
    case SharedObjectEventType::Status:
        return QStringLiteral("Status");
    case SharedObjectEventType::Clear:
        return QStringLiteral("Clear");
    case SharedObjectEventType::Remove:
        return QStringLiteral("Remove");
    case SharedObjectEventType::RequestRemove:
        return QStringLiteral("Request Remove");
    case SharedObjectEventType::UseSuccess:
        return QStringLiteral("Use Success");
    }
    return QStringLiteral("event %1").arg(quint8(type));
}

SharedObjectEvent SharedObjectEvent::requestChange(const QString& slot, const AmfValue& value) {
    SharedObjectEvent e = make(SharedObjectEventType::RequestChange);
    e.name = slot;
    e.value = value;
    return e;
}

SharedObjectEvent SharedObjectEvent::change(const QString& slot, const AmfValue& value) {
    SharedObjectEvent e = make(SharedObjectEventType::Change);
    e.name = slot;
    e.value = value;
    return e;
}

SharedObjectEvent SharedObjectEvent::success(const QString& slot) {
    SharedObjectEvent e = make(SharedObjectEventType::Success);
    e.name = slot;
    return e;
}

SharedObjectEvent SharedObjectEvent::remove(const QString& slot) {
    SharedObjectEvent e = make(SharedObjectEventType::Remove);
    e.name = slot;
    return e;
}

SharedObjectEvent SharedObjectEvent::requestRemove(const QString& slot) {
    SharedObjectEvent e = make(SharedObjectEventType::RequestRemove);
    e.name = slot;
    return e;
}

SharedObjectEvent SharedObjectEvent::sendMessage(const QString& handler, const QList<AmfValue>& arguments) {
    SharedObjectEvent e = make(SharedObjectEventType::SendMessage);
    e.name = handler;
    e.arguments = arguments;
    return e;
}

SharedObjectEvent SharedObjectEvent::status(const QString& code, const QString& level) {
    SharedObjectEvent e = make(SharedObjectEventType::Status);
    e.code = code;
    e.level = level;
    return e;
}

bool SharedObjectEvent::operator==(const SharedObjectEvent& other) const {
    return type == other.type && name == other.name && value == other.value && arguments == other.arguments &&
           code == other.code && level == other.level;
}

QString SharedObjectEvent::toDebugString() const {
    QString text = sharedObjectEventTypeName(type);
    switch (type) {
    case SharedObjectEventType::Change:
    case SharedObjectEventType::RequestChange:
        return text + QStringLiteral("(%1, %2)").arg(quoted(name), value.toDebugString());
    case SharedObjectEventType::Success:
    case SharedObjectEventType::Remove:
    case SharedObjectEventType::RequestRemove:
        return text + QStringLiteral("(%1)").arg(quoted(name));
    case SharedObjectEventType::SendMessage: {
        QStringList args;
        for (const AmfValue& a : arguments)
            args << a.toDebugString();
        return text + QStringLiteral("(%1%2)").arg(quoted(name), args.isEmpty()
                                                                     ? QString()
                                                                     : QStringLiteral(", ") +
                                                                           args.join(QStringLiteral(", ")));
    }
    case SharedObjectEventType::Status:
        return text + QStringLiteral("(%1, %2)").arg(quoted(code), quoted(level));
    default:
        return text;
    }
}

bool SharedObjectMessage::operator==(const SharedObjectMessage& other) const {
    return name == other.name && version == other.version && persistent == other.persistent &&
           events == other.events;
}

QString SharedObjectMessage::toDebugString() const {
    QStringList parts;
    for (const SharedObjectEvent& e : events)
        parts << e.toDebugString();
    return QStringLiteral("%1 v%2 %3 [%4]")
        .arg(quoted(name))
        .arg(version)
        .arg(persistent ? QStringLiteral("persistent") : QStringLiteral("temporary"),
             parts.join(QStringLiteral(", ")));
}

quint8 sharedObjectMessageType(AmfEncoding encoding) {
    return encoding == AmfEncoding::Amf3 ? MsgType::SharedObjectAmf3 : MsgType::SharedObjectAmf0;
}

bool isSharedObjectMessageType(quint8 messageType) {
    return messageType == MsgType::SharedObjectAmf3 || messageType == MsgType::SharedObjectAmf0;
}

Result<SharedObjectMessage> decodeSharedObjectMessage(QByteArrayView body, quint8 messageType,
                                                      const SharedObjectLimits& limits) {
    if (!isSharedObjectMessageType(messageType))
        return Error(QStringLiteral("message type %1 is not a shared object message").arg(messageType));
    const bool amf3 = messageType == MsgType::SharedObjectAmf3;

    ByteReader header(body);
    if (amf3) header.skip(1); // the format byte; peers write 0 and nobody reads it
    if (header.failed()) return Error(QStringLiteral("empty body"), 0);

    SharedObjectMessage message;
    if (header.remaining() < 2) return Error(QStringLiteral("object name missing"), header.position());
    auto name = Amf0Decoder::readShortString(header);
    if (!name) return std::move(name.error()).within(QStringLiteral("object name"));
    message.name = name.value();
    const qsizetype fieldsAt = header.position();
    message.version = header.u32();
    message.persistent = header.u32() != 0;
    header.skip(4);
    if (header.failed())
        return Error(
            QStringLiteral("header needs 12 bytes after the name, %1 left").arg(body.size() - fieldsAt),
            fieldsAt);

    EventParser parser(body, header.position(), amf3, limits);
    auto events = parser.parseAll();
    if (!events)
        return std::move(events.error()).within(QStringLiteral("shared object %1").arg(quoted(message.name)));
    message.events = std::move(events).value();
    return message;
}

Result<QByteArray> encodeSharedObjectMessage(const SharedObjectMessage& message, AmfEncoding encoding) {
    const bool amf3 = encoding == AmfEncoding::Amf3;
    ByteWriter out;
    if (amf3) out.u8(0);
    if (auto r = Amf0Encoder::writeShortString(out, message.name); !r)
        return std::move(r.error()).within(QStringLiteral("object name"));
    out.u32(message.version);
    out.u32(message.persistent ? kPersistentFlag : 0);
    out.u32(0);
    EventWriter writer(out, amf3);
    for (qsizetype i = 0; i < message.events.size(); ++i) {
        if (auto r = writer.write(message.events[i]); !r)
            return std::move(r.error()).within(QStringLiteral("event %1 (%2)")
                                                   .arg(i)
                                                   .arg(sharedObjectEventTypeName(message.events[i].type)));
        if (out.size() > qsizetype(kMaxProtocolMessageSize))
            return Error(
                QStringLiteral("body exceeds the %1-byte message limit").arg(kMaxProtocolMessageSize));
    }
    return out.take();
}

} // namespace rtmp
