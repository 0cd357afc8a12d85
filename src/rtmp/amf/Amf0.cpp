#include "rtmp/amf/Amf0.h"

#include "rtmp/amf/AmfDecodeState_p.h"

namespace rtmp {

namespace {

enum Amf0Marker : quint8 {
    kNumber = 0x00,
    kBoolean = 0x01,
    kString = 0x02,
    kObject = 0x03,
    kMovieClip = 0x04,
    kNull = 0x05,
    kUndefined = 0x06,
    kReference = 0x07,
    kEcmaArray = 0x08,
    kObjectEnd = 0x09,
    kStrictArray = 0x0A,
    kDate = 0x0B,
    kLongString = 0x0C,
    kUnsupported = 0x0D,
    kRecordSet = 0x0E,
    kXmlDocument = 0x0F,
    kTypedObject = 0x10,
    kSwitchToAmf3 = 0x11,
};

QString hexByte(quint8 b) {
    return QStringLiteral("0x%1").arg(b, 2, 16, QLatin1Char('0'));
}

QString memberContext(const QString& key) {
    return QStringLiteral("member \"%1\"").arg(key.left(64));
}

} // namespace

namespace detail {

// Reads "key value" pairs up to the empty key + 0x09 that ends objects, typed objects and ECMA arrays.
Result<AmfMembers> AmfDecodeState::readAmf0Pairs() {
    AmfMembers members;
    for (;;) {
        const qsizetype keyAt = in.position();
        if (!in.canRead(2)) return truncated("a member name", keyAt);
        const quint16 length = in.u16();
        if (length == 0) {
            if (!in.canRead(1)) return truncated("an object end", keyAt);
            const quint8 end = in.u8();
            if (end != kObjectEnd)
                return Error(
                    QStringLiteral("an empty member name must be followed by the object end 0x09, not %1")
                        .arg(hexByte(end)),
                    keyAt);
            return members;
        }
        auto key = readUtf8(length, keyAt);
        if (!key) return std::move(key.error().within(QStringLiteral("member name")));
        auto value = readAmf0();
        if (!value) return std::move(value.error().within(memberContext(*key)));
        // Kept as sent, duplicates included; lookups take the first.
        members.append(AmfMember{std::move(*key), std::move(*value)});
    }
}

Result<AmfValue> AmfDecodeState::readAmf0() {
    const qsizetype at = in.position();
    const quint8 marker = in.u8();
    if (in.failed()) return truncated("a value: no marker", at);
    if (marker != kSwitchToAmf3 && !spend(1)) return budgetError(at);

    switch (marker) {
    case kNumber:
        if (!in.canRead(8)) return truncated("a number", at);
        return AmfValue(in.f64());
    case kBoolean:
        if (!in.canRead(1)) return truncated("a boolean", at);
        return AmfValue(in.u8() != 0);
    case kString: {
        if (!in.canRead(2)) return truncated("a string length", at);
        const quint16 length = in.u16();
        auto text = readUtf8(length, at);
        if (!text) return std::move(text.error());
        return AmfValue(*text);
    }
    case kLongString: {
        if (!in.canRead(4)) return truncated("a long string length", at);
        const quint32 length = in.u32();
        auto text = readUtf8(qsizetype(length), at);
        if (!text) return std::move(text.error());
        // The mark is only needed where the size would not choose the long form by itself.
        return length > 0xFFFF ? AmfValue(*text) : AmfValue::longString(*text);
    }
    case kXmlDocument: {
        if (!in.canRead(4)) return truncated("an XML length", at);
        const quint32 length = in.u32();
        auto text = readUtf8(qsizetype(length), at);
        if (!text) return std::move(text.error());
        return AmfValue::xmlDocument(*text);
    }
    case kNull:
        return AmfValue::null();
    case kUndefined:
        return AmfValue::undefined();
    case kUnsupported:
        return AmfValue::unsupported();
    case kDate: {
        if (!in.canRead(10)) return truncated("a date", at);
        const double ms = in.f64();
        const qint16 zone = in.s16();
        return AmfValue::date(ms, zone);
    }
    case kReference: {
        if (!in.canRead(2)) return truncated("a reference", at);
        const quint16 index = in.u16();
        if (index >= amf0Objects.size())
            return Error(
                QStringLiteral("reference %1, but only %2 objects so far").arg(index).arg(amf0Objects.size()),
                at);
        const Slot& slot = amf0Objects.at(index);
        if (!slot.done)
            return Error(
                QStringLiteral(
                    "reference %1 points at a value still being read (cyclic values are not supported)")
                    .arg(index),
                at);
        if (!spend(slot.weight)) return budgetError(at);
        return slot.value;
    }
    case kObject:
    case kTypedObject:
    case kEcmaArray: {
        QString className;
        if (marker == kTypedObject) {
            if (!in.canRead(2)) return truncated("a class name", at);
            auto name = readUtf8(in.u16(), at);
            if (!name) return std::move(name.error().within(QStringLiteral("class name")));
            className = *name;
        } else if (marker == kEcmaArray) {
            // The count is only a hint (some writers put 0): the end marker decides.
            if (!in.canRead(4)) return truncated("an ECMA array count", at);
            in.u32();
        }
        if (!enter()) {
            leave();
            return depthError(at);
        }
        const qsizetype slot = amf0Objects.size();
        amf0Objects.append(Slot());
        const qint64 before = budget;
        auto members = readAmf0Pairs();
        leave();
        if (!members) return std::move(members.error());
        AmfValue v = marker == kEcmaArray     ? AmfValue::ecmaArray(std::move(*members))
                     : marker == kTypedObject ? AmfValue::typedObject(className, std::move(*members))
                                              : AmfValue::object(std::move(*members));
        Slot& s = amf0Objects[slot];
        s.value = v;
        s.weight = qMax<qint64>(1, before - budget);
        s.done = true;
        return v;
    }
    case kStrictArray: {
        if (!in.canRead(4)) return truncated("an array count", at);
        const quint32 count = in.u32();
        if (qint64(count) > qint64(in.remaining())) // every element takes at least one byte
            return Error(QStringLiteral("array of %1 elements exceeds the %2 bytes left")
                             .arg(count)
                             .arg(in.remaining()),
                         at);
        if (!enter()) {
            leave();
            return depthError(at);
        }
        const qsizetype slot = amf0Objects.size();
        amf0Objects.append(Slot());
        const qint64 before = budget;
        QList<AmfValue> elements;
        elements.reserve(qMin<qsizetype>(count, 1024)); // grows with what really arrives
        for (quint32 i = 0; i < count; ++i) {
            auto value = readAmf0();
            if (!value) {
                leave();
                return std::move(value.error().within(QStringLiteral("element %1").arg(i)));
            }
            elements.append(std::move(*value));
        }
        leave();
        AmfValue v = AmfValue::strictArray(std::move(elements));
        Slot& s = amf0Objects[slot];
        s.value = v;
        s.weight = qMax<qint64>(1, before - budget);
        s.done = true;
        return v;
    }
    case kSwitchToAmf3: {
        auto value = readAmf3();
        if (!value) return std::move(value.error().within(QStringLiteral("AMF3 value")));
        return value;
    }
    case kMovieClip:
    case kRecordSet:
        return Error(QStringLiteral("AMF0 marker %1 is reserved and not supported").arg(hexByte(marker)), at);
    case kObjectEnd:
        return Error(QStringLiteral("object end marker 0x09 where a value should be"), at);
    default:
        return Error(QStringLiteral("unknown AMF0 marker %1").arg(hexByte(marker)), at);
    }
}

} // namespace detail

// ===================================================================================== decoder

Amf0Decoder::Amf0Decoder(ByteReader& reader, const AmfLimits& limits)
    : d_(std::make_unique<detail::AmfDecodeState>(reader, limits)) {}

Amf0Decoder::~Amf0Decoder() = default;

Result<AmfValue> Amf0Decoder::read() {
    return d_->readAmf0();
}

Result<QList<AmfValue>> Amf0Decoder::readAll() {
    QList<AmfValue> values;
    while (!d_->in.atEnd()) {
        auto value = d_->readAmf0();
        if (!value) return std::move(value.error().within(QStringLiteral("value %1").arg(values.size() + 1)));
        values.append(std::move(*value));
    }
    return values;
}

Result<QString> Amf0Decoder::readShortString(ByteReader& reader) {
    const qsizetype at = reader.position();
    if (!reader.canRead(2)) {
        reader.skip(2); // marks the reader failed, as a short read should
        return Error(QStringLiteral("input ends inside a string length"), at);
    }
    const quint16 length = reader.u16();
    // A lone string: a budget is pointless here, so give it exactly what it may read.
    detail::AmfDecodeState state(reader, AmfLimits());
    return state.readUtf8(length, at);
}

Result<AmfValue> decodeAmf0(QByteArrayView bytes, const AmfLimits& limits) {
    ByteReader reader(bytes);
    Amf0Decoder decoder(reader, limits);
    auto value = decoder.read();
    if (value && !reader.atEnd())
        return Error(QStringLiteral("%1 bytes left after the value").arg(reader.remaining()),
                     reader.position());
    return value;
}

// ===================================================================================== encoder

namespace {

Result<void> writeUtf8WithLength16(ByteWriter& out, QStringView text, const char* what) {
    const QByteArray utf8 = text.toUtf8();
    if (utf8.size() > 0xFFFF)
        return Error(
            QStringLiteral("%1 of %2 UTF-8 bytes exceeds 65535").arg(QLatin1String(what)).arg(utf8.size()));
    out.u16(quint16(utf8.size()));
    out.bytes(utf8);
    return {};
}

Result<void> writeUtf8WithLength32(ByteWriter& out, const QString& text, const char* what) {
    const QByteArray utf8 = text.toUtf8();
    if (qint64(utf8.size()) > qint64(0xFFFFFFFFu))
        return Error(QStringLiteral("%1 of %2 UTF-8 bytes exceeds the 32-bit length")
                         .arg(QLatin1String(what))
                         .arg(utf8.size()));
    out.u32(quint32(utf8.size()));
    out.bytes(utf8);
    return {};
}

} // namespace

Amf0Encoder::Amf0Encoder(ByteWriter& out) : out_(out), amf3_(out) {}

Amf0Encoder::~Amf0Encoder() = default;

Result<void> Amf0Encoder::write(const AmfValue& value) {
    const qsizetype start = out_.size();
    auto r = writeValue(value, 0);
    if (!r) out_.truncate(start);
    return r;
}

Result<void> Amf0Encoder::writeAsAmf3(const AmfValue& value) {
    const qsizetype start = out_.size();
    auto r = writeSwitch(value, 0);
    if (!r) out_.truncate(start);
    return r;
}

Result<void> Amf0Encoder::writeSwitch(const AmfValue& value, int depth) {
    out_.u8(kSwitchToAmf3);
    if (amf3Used_) amf3_.setReferencesEnabled(false);
    amf3Used_ = true;
    return amf3_.write(value, depth);
}

Result<void> Amf0Encoder::writeValue(const AmfValue& v, int depth) {
    switch (v.type()) {
    case AmfType::Undefined:
        out_.u8(kUndefined);
        return {};
    case AmfType::Null:
        out_.u8(kNull);
        return {};
    case AmfType::Unsupported:
        out_.u8(kUnsupported);
        return {};
    case AmfType::Boolean:
        out_.u8(kBoolean);
        out_.u8(v.toBool() ? 1 : 0);
        return {};
    case AmfType::Integer:
    case AmfType::Double:
        out_.u8(kNumber);
        out_.f64(v.toDouble());
        return {};
    case AmfType::String: {
        const QString text = v.toString();
        const QByteArray utf8 = text.toUtf8();
        if (utf8.size() > 0xFFFF || v.isLongString()) {
            out_.u8(kLongString);
            return writeUtf8WithLength32(out_, text, "a long string");
        }
        out_.u8(kString);
        out_.u16(quint16(utf8.size()));
        out_.bytes(utf8);
        return {};
    }
    case AmfType::XmlDocument:
        out_.u8(kXmlDocument);
        return writeUtf8WithLength32(out_, v.toString(), "an XML document");
    case AmfType::Date:
        out_.u8(kDate);
        out_.f64(v.dateMs());
        out_.s16(0); // readers do not use the zone field; write 0
        return {};
    case AmfType::Object:
        if (v.isExternalizable()) return writeSwitch(v, depth);
        if (v.className().isEmpty()) {
            out_.u8(kObject);
        } else {
            out_.u8(kTypedObject);
            if (auto r = writeUtf8WithLength16(out_, v.className(), "a class name"); !r) return r;
        }
        return writePairs(v.members(), depth);
    case AmfType::EcmaArray:
        out_.u8(kEcmaArray);
        out_.u32(quint32(v.members().size()));
        return writePairs(v.members(), depth);
    case AmfType::StrictArray: {
        if (depth + 1 > AmfLimits().maxDepth)
            return Error(QStringLiteral("values nest deeper than %1 levels").arg(AmfLimits().maxDepth));
        const QList<AmfValue>& elements = v.elements();
        out_.u8(kStrictArray);
        out_.u32(quint32(elements.size()));
        for (qsizetype i = 0; i < elements.size(); ++i) {
            if (auto r = writeValue(elements.at(i), depth + 1); !r)
                return std::move(r.error().within(QStringLiteral("element %1").arg(i)));
        }
        return {};
    }
    case AmfType::Xml:
    case AmfType::ByteArray:
    case AmfType::MixedArray:
    case AmfType::Vector:
    case AmfType::Dictionary:
        return writeSwitch(v, depth);
    }
    return Error(QStringLiteral("unknown value type"));
}

Result<void> Amf0Encoder::writePairs(const AmfMembers& members, int depth) {
    if (depth + 1 > AmfLimits().maxDepth)
        return Error(QStringLiteral("values nest deeper than %1 levels").arg(AmfLimits().maxDepth));
    for (const AmfMember& m : members) {
        // An empty name is how the end marker starts: it cannot name a member.
        if (m.key.isEmpty()) return Error(QStringLiteral("a member name is empty, which AMF0 cannot carry"));
        if (auto r = writeUtf8WithLength16(out_, m.key, "a member name"); !r) return r;
        if (auto r = writeValue(m.value, depth + 1); !r)
            return std::move(r.error().within(memberContext(m.key)));
    }
    out_.u16(0);
    out_.u8(kObjectEnd);
    return {};
}

Result<void> Amf0Encoder::writeShortString(ByteWriter& out, QStringView text) {
    return writeUtf8WithLength16(out, text, "a string");
}

Result<QByteArray> encodeAmf0(const AmfValue& value) {
    ByteWriter out;
    Amf0Encoder encoder(out);
    if (auto r = encoder.write(value); !r) return std::move(r.error());
    return out.take();
}

} // namespace rtmp
