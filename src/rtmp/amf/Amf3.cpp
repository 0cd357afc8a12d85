#include "rtmp/amf/Amf3.h"

#include "rtmp/amf/AmfDecodeState_p.h"

#include <QHash>
#include <cmath>
#include <limits>

namespace rtmp {

namespace {

enum Amf3Marker : quint8 {
    kUndefined = 0x00,
    kNull = 0x01,
    kFalse = 0x02,
    kTrue = 0x03,
    kInteger = 0x04,
    kDouble = 0x05,
    kString = 0x06,
    kXmlDocument = 0x07,
    kDate = 0x08,
    kArray = 0x09,
    kObject = 0x0A,
    kXml = 0x0B,
    kByteArray = 0x0C,
    kVectorInt = 0x0D,
    kVectorUInt = 0x0E,
    kVectorDouble = 0x0F,
    kVectorObject = 0x10,
    kDictionary = 0x11,
};

constexpr quint32 kU29Max = (1u << 29) - 1;
// Lengths and counts travel as (n << 1 | 1) in a U29.
constexpr qsizetype kMaxInlineLength = qsizetype(kU29Max >> 1);

QString hexByte(quint8 b) {
    return QStringLiteral("0x%1").arg(b, 2, 16, QLatin1Char('0'));
}

QString memberContext(const QString& key) {
    return QStringLiteral("member \"%1\"").arg(key.left(64));
}

} // namespace

bool isKnownExternalizableClass(const QString& className) {
    // Flex collections and the object proxy write exactly one AMF3 value as their external form.
    return className == u"flex.messaging.io.ArrayCollection" || className == u"flex.messaging.io.ArrayList" ||
           className == u"flex.messaging.io.ObjectProxy";
}

namespace detail {

// ===================================================================================== decoding

AmfDecodeState::AmfDecodeState(ByteReader& reader, const AmfLimits& lim)
    : in(reader), limits(lim),
      utf8_(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom) {
    budget = qint64(reader.remaining()) * qMax<qint64>(1, limits.expansionFactor) + 1024;
}

Error AmfDecodeState::truncated(const char* what, qsizetype at) const {
    return Error(QStringLiteral("input ends inside %1").arg(QLatin1String(what)), at);
}

Error AmfDecodeState::budgetError(qsizetype at) const {
    return Error(QStringLiteral("references expand the message beyond the decoded size cap"), at);
}

Error AmfDecodeState::depthError(qsizetype at) const {
    return Error(QStringLiteral("values nest deeper than %1 levels").arg(limits.maxDepth), at);
}

bool AmfDecodeState::spend(qint64 units) {
    budget -= units;
    return budget >= 0;
}

Result<QString> AmfDecodeState::readUtf8(qsizetype length, qsizetype at) {
    if (!in.canRead(length))
        return Error(
            QStringLiteral("string length %1 exceeds the %2 bytes left").arg(length).arg(in.remaining()), at);
    if (!spend(length)) return budgetError(at);
    const QByteArrayView bytes = in.bytes(length);
    bool ascii = true;
    for (char c : bytes) {
        if (uchar(c) >= 0x80) {
            ascii = false;
            break;
        }
    }
    if (ascii) return QString::fromLatin1(bytes.data(), bytes.size());
    utf8_.resetState();
    QString text = utf8_(bytes);
    if (utf8_.hasError()) return Error(QStringLiteral("string is not valid UTF-8"), at);
    return text;
}

Result<quint32> AmfDecodeState::readU29(qsizetype at) {
    quint32 value = 0;
    for (int i = 0; i < 4; ++i) {
        const quint8 b = in.u8();
        if (in.failed()) return truncated("a U29 integer", at);
        if (i < 3) {
            value = (value << 7) | (b & 0x7F);
            if (!(b & 0x80)) return value;
        } else {
            // The 4th byte carries all 8 bits; there is never a 5th.
            value = (value << 8) | b;
        }
    }
    return value;
}

Result<QString> AmfDecodeState::readAmf3String() {
    const qsizetype at = in.position();
    auto header = readU29(at);
    if (!header) return std::move(header.error());
    const quint32 h = *header;
    if (!(h & 1)) {
        const quint32 index = h >> 1;
        if (index >= quint32(amf3Strings.size()))
            return Error(QStringLiteral("string reference %1, but only %2 strings so far")
                             .arg(index)
                             .arg(amf3Strings.size()),
                         at);
        if (!spend(amf3StringWeights.at(index))) return budgetError(at);
        return amf3Strings.at(index);
    }
    const qsizetype length = qsizetype(h >> 1);
    if (length == 0) return QString(); // "" is never in the table
    auto text = readUtf8(length, at);
    if (!text) return text;
    amf3Strings.append(*text);
    amf3StringWeights.append(length);
    return text;
}

qsizetype AmfDecodeState::reserveAmf3Slot() {
    amf3Objects.append(Slot());
    return amf3Objects.size() - 1;
}

void AmfDecodeState::fillAmf3Slot(qsizetype index, const AmfValue& value, qint64 weight) {
    Slot& slot = amf3Objects[index];
    slot.value = value;
    slot.weight = qMax<qint64>(1, weight);
    slot.done = true;
}

Result<AmfValue> AmfDecodeState::readAmf3Reference(quint32 header, qsizetype at) {
    const quint32 index = header >> 1;
    if (index >= quint32(amf3Objects.size()))
        return Error(QStringLiteral("object reference %1, but only %2 objects so far")
                         .arg(index)
                         .arg(amf3Objects.size()),
                     at);
    const Slot& slot = amf3Objects.at(index);
    if (!slot.done)
        return Error(
            QStringLiteral(
                "object reference %1 points at a value still being read (cyclic values are not supported)")
                .arg(index),
            at);
    if (!spend(slot.weight)) return budgetError(at);
    return slot.value;
}

Result<AmfValue> AmfDecodeState::readAmf3() {
    const qsizetype at = in.position();
    const quint8 marker = in.u8();
    if (in.failed()) return truncated("a value: no marker", at);
    if (!spend(1)) return budgetError(at);

    switch (marker) {
    case kUndefined:
        return AmfValue::undefined();
    case kNull:
        return AmfValue::null();
    case kFalse:
        return AmfValue(false);
    case kTrue:
        return AmfValue(true);
    case kInteger: {
        auto u = readU29(at);
        if (!u) return std::move(u.error());
        qint64 v = *u;
        if (v & 0x10000000) v -= 0x20000000; // signed 29-bit
        return AmfValue::integer(v);
    }
    case kDouble: {
        if (!in.canRead(8)) return truncated("a double", at);
        return AmfValue(in.f64());
    }
    case kString: {
        auto s = readAmf3String();
        if (!s) return std::move(s.error());
        return AmfValue(*s);
    }
    case kXmlDocument:
    case kXml: {
        auto header = readU29(at);
        if (!header) return std::move(header.error());
        if (!(*header & 1)) return readAmf3Reference(*header, at);
        const qsizetype slot = reserveAmf3Slot();
        const qint64 before = budget;
        auto text = readUtf8(qsizetype(*header >> 1), at);
        if (!text) return std::move(text.error());
        AmfValue v = marker == kXml ? AmfValue::xml(*text) : AmfValue::xmlDocument(*text);
        fillAmf3Slot(slot, v, before - budget);
        return v;
    }
    case kDate: {
        auto header = readU29(at);
        if (!header) return std::move(header.error());
        if (!(*header & 1)) return readAmf3Reference(*header, at);
        if (!in.canRead(8)) return truncated("a date", at);
        const qsizetype slot = reserveAmf3Slot();
        AmfValue v = AmfValue::date(in.f64(), 0);
        fillAmf3Slot(slot, v, 1);
        return v;
    }
    case kArray:
        return readAmf3Array(at);
    case kObject:
        return readAmf3Object(at);
    case kByteArray: {
        auto header = readU29(at);
        if (!header) return std::move(header.error());
        if (!(*header & 1)) return readAmf3Reference(*header, at);
        const qsizetype length = qsizetype(*header >> 1);
        if (!in.canRead(length))
            return Error(QStringLiteral("byte array length %1 exceeds the %2 bytes left")
                             .arg(length)
                             .arg(in.remaining()),
                         at);
        if (!spend(length)) return budgetError(at);
        const qsizetype slot = reserveAmf3Slot();
        const QByteArrayView bytes = in.bytes(length);
        AmfValue v = AmfValue::byteArray(QByteArray(bytes.data(), bytes.size()));
        fillAmf3Slot(slot, v, length + 1);
        return v;
    }
    case kVectorInt:
    case kVectorUInt:
    case kVectorDouble:
    case kVectorObject:
        return readAmf3Vector(marker, at);
    case kDictionary:
        return readAmf3Dictionary(at);
    default:
        return Error(QStringLiteral("unknown AMF3 marker %1").arg(hexByte(marker)), at);
    }
}

Result<void> AmfDecodeState::readAmf3Pairs(AmfMembers& out, const QString& keyContext) {
    for (;;) {
        auto key = readAmf3String();
        if (!key) return std::move(key.error().within(keyContext));
        if (key->isEmpty()) return {};
        auto value = readAmf3();
        if (!value) return std::move(value.error().within(memberContext(*key)));
        out.append(AmfMember{*key, std::move(*value)});
    }
}

Result<AmfValue> AmfDecodeState::readAmf3Array(qsizetype at) {
    auto header = readU29(at);
    if (!header) return std::move(header.error());
    if (!(*header & 1)) return readAmf3Reference(*header, at);
    const qsizetype dense = qsizetype(*header >> 1);
    if (dense > in.remaining()) // every element takes at least one byte
        return Error(
            QStringLiteral("array of %1 elements exceeds the %2 bytes left").arg(dense).arg(in.remaining()),
            at);
    if (!enter()) {
        leave();
        return depthError(at);
    }
    const qsizetype slot = reserveAmf3Slot();
    const qint64 before = budget;

    AmfMembers associative;
    if (auto pairs = readAmf3Pairs(associative, QStringLiteral("array key")); !pairs) {
        leave();
        return std::move(pairs.error());
    }
    QList<AmfValue> elements;
    elements.reserve(qMin<qsizetype>(dense, 1024)); // grows with what really arrives
    for (qsizetype i = 0; i < dense; ++i) {
        auto value = readAmf3();
        if (!value) {
            leave();
            return std::move(value.error().within(QStringLiteral("element %1").arg(i)));
        }
        elements.append(std::move(*value));
    }
    leave();

    AmfValue v;
    if (associative.isEmpty())
        v = AmfValue::strictArray(std::move(elements));
    else if (elements.isEmpty())
        v = AmfValue::ecmaArray(std::move(associative));
    else
        v = AmfValue::mixedArray(std::move(elements), std::move(associative));
    fillAmf3Slot(slot, v, before - budget);
    return v;
}

Result<AmfValue> AmfDecodeState::readAmf3Object(qsizetype at) {
    auto header = readU29(at);
    if (!header) return std::move(header.error());
    const quint32 h = *header;
    if (!(h & 1)) return readAmf3Reference(h, at);

    AmfTraits traits;
    if ((h & 3) == 1) {
        const quint32 index = h >> 2;
        if (index >= quint32(amf3Traits.size()))
            return Error(QStringLiteral("traits reference %1, but only %2 traits so far")
                             .arg(index)
                             .arg(amf3Traits.size()),
                         at);
        traits = amf3Traits.at(index);
    } else {
        const bool externalizable = h & 4;
        const bool dynamic = h & 8;
        const quint32 sealedCount = h >> 4;
        auto className = readAmf3String();
        if (!className) return std::move(className.error().within(QStringLiteral("class name")));
        traits.className = *className;
        if (externalizable) {
            traits.dynamic = false;
            traits.externalizable = true;
        } else {
            if (qsizetype(sealedCount) > limits.maxSealedMembers)
                return Error(QStringLiteral("%1 sealed members exceed the cap of %2")
                                 .arg(sealedCount)
                                 .arg(limits.maxSealedMembers),
                             at);
            if (qsizetype(sealedCount) > in.remaining())
                return Error(QStringLiteral("%1 sealed members exceed the %2 bytes left")
                                 .arg(sealedCount)
                                 .arg(in.remaining()),
                             at);
            traits.dynamic = dynamic;
            traits.sealedNames.reserve(sealedCount);
            for (quint32 i = 0; i < sealedCount; ++i) {
                auto name = readAmf3String();
                if (!name)
                    return std::move(name.error().within(QStringLiteral("sealed member name %1").arg(i)));
                traits.sealedNames.append(*name);
            }
        }
        amf3Traits.append(traits);
    }

    if (traits.externalizable && !isKnownExternalizableClass(traits.className)) {
        return Error(QStringLiteral("externalizable class \"%1\" is not known, so its data cannot be read")
                         .arg(traits.className.left(128)),
                     at);
    }
    if (!enter()) {
        leave();
        return depthError(at);
    }
    const qsizetype slot = reserveAmf3Slot();
    const qint64 before = budget;
    AmfValue v;
    if (traits.externalizable) {
        auto external = readAmf3();
        leave();
        if (!external)
            return std::move(
                external.error().within(QStringLiteral("external data of %1").arg(traits.className)));
        v = AmfValue::externalizable(traits.className, *external);
    } else {
        AmfMembers members;
        members.reserve(traits.sealedNames.size());
        for (const QString& name : std::as_const(traits.sealedNames)) {
            auto value = readAmf3();
            if (!value) {
                leave();
                return std::move(value.error().within(memberContext(name)));
            }
            members.append(AmfMember{name, std::move(*value)});
        }
        if (traits.dynamic) {
            if (auto pairs = readAmf3Pairs(members, QStringLiteral("member name")); !pairs) {
                leave();
                return std::move(pairs.error());
            }
        }
        leave();
        v = AmfValue::object(traits, std::move(members));
    }
    fillAmf3Slot(slot, v, before - budget);
    return v;
}

Result<AmfValue> AmfDecodeState::readAmf3Vector(quint8 marker, qsizetype at) {
    auto header = readU29(at);
    if (!header) return std::move(header.error());
    if (!(*header & 1)) return readAmf3Reference(*header, at);
    const qsizetype count = qsizetype(*header >> 1);
    if (!in.canRead(1)) return truncated("a vector header", at);
    const bool fixed = in.u8() != 0;

    AmfVectorKind kind = AmfVectorKind::Object;
    qsizetype itemSize = 1;
    switch (marker) {
    case kVectorInt:
        kind = AmfVectorKind::Int;
        itemSize = 4;
        break;
    case kVectorUInt:
        kind = AmfVectorKind::UInt;
        itemSize = 4;
        break;
    case kVectorDouble:
        kind = AmfVectorKind::Double;
        itemSize = 8;
        break;
    default:
        break;
    }
    if (qint64(count) * itemSize > qint64(in.remaining()))
        return Error(
            QStringLiteral("vector of %1 items exceeds the %2 bytes left").arg(count).arg(in.remaining()),
            at);
    if (!enter()) {
        leave();
        return depthError(at);
    }
    const qsizetype slot = reserveAmf3Slot();
    const qint64 before = budget;
    QString typeName;
    if (kind == AmfVectorKind::Object) {
        auto name = readAmf3String();
        if (!name) {
            leave();
            return std::move(name.error().within(QStringLiteral("vector type name")));
        }
        typeName = *name;
    } else if (!spend(count)) {
        leave();
        return budgetError(at);
    }
    QList<AmfValue> items;
    items.reserve(qMin<qsizetype>(count, 1024));
    for (qsizetype i = 0; i < count; ++i) {
        switch (kind) {
        case AmfVectorKind::Int:
            items.append(AmfValue::integer(in.s32()));
            break;
        case AmfVectorKind::UInt:
            items.append(AmfValue(quint64(in.u32())));
            break;
        case AmfVectorKind::Double:
            items.append(AmfValue(in.f64()));
            break;
        case AmfVectorKind::Object: {
            auto value = readAmf3();
            if (!value) {
                leave();
                return std::move(value.error().within(QStringLiteral("vector item %1").arg(i)));
            }
            items.append(std::move(*value));
            break;
        }
        }
    }
    leave();
    AmfValue v = AmfValue::vector(kind, std::move(items), fixed, typeName);
    fillAmf3Slot(slot, v, before - budget);
    return v;
}

Result<AmfValue> AmfDecodeState::readAmf3Dictionary(qsizetype at) {
    auto header = readU29(at);
    if (!header) return std::move(header.error());
    if (!(*header & 1)) return readAmf3Reference(*header, at);
    const qsizetype count = qsizetype(*header >> 1);
    if (!in.canRead(1)) return truncated("a dictionary header", at);
    const bool weakKeys = in.u8() != 0;
    if (qint64(count) * 2 > qint64(in.remaining()))
        return Error(QStringLiteral("dictionary of %1 entries exceeds the %2 bytes left")
                         .arg(count)
                         .arg(in.remaining()),
                     at);
    if (!enter()) {
        leave();
        return depthError(at);
    }
    const qsizetype slot = reserveAmf3Slot();
    const qint64 before = budget;
    QList<AmfDictionaryEntry> entries;
    entries.reserve(qMin<qsizetype>(count, 1024));
    for (qsizetype i = 0; i < count; ++i) {
        auto key = readAmf3();
        if (!key) {
            leave();
            return std::move(key.error().within(QStringLiteral("dictionary key %1").arg(i)));
        }
        auto value = readAmf3();
        if (!value) {
            leave();
            return std::move(value.error().within(QStringLiteral("dictionary value %1").arg(i)));
        }
        entries.append(AmfDictionaryEntry{std::move(*key), std::move(*value)});
    }
    leave();
    AmfValue v = AmfValue::dictionary(std::move(entries), weakKeys);
    fillAmf3Slot(slot, v, before - budget);
    return v;
}

// ===================================================================================== encoding

class Amf3EncodeState {
public:
    explicit Amf3EncodeState(ByteWriter& writer) : out(writer) {}

    void reset() {
        strings.clear();
        stringCount = 0;
        objects.clear();
        objectCount = 0;
        knownTraits.clear();
        traitsCount = 0;
        keepAlive.clear();
    }

    Result<void> write(const AmfValue& v, int depth);

    ByteWriter& out;
    bool references = true;

private:
    void writeU29(quint32 v);
    Result<void> writeString(const QString& s);
    Result<void> writeInlineLength(qsizetype length, const char* what);
    bool writeReference(const AmfValue& v, quint8 marker);
    void registerObject(const AmfValue& v);
    Result<void> writeObject(const AmfValue& v, int depth);
    Result<void> writeArray(const QList<AmfValue>& dense, const AmfMembers& associative, int depth);
    Result<void> writeVector(const AmfValue& v, int depth);
    Result<void> writeDictionary(const AmfValue& v, int depth);

    // Tables: every inline entry takes the next index, as a reader counts them, but only entries
    // written while references were on may be referred to.
    QHash<QString, int> strings;
    int stringCount = 0;
    QHash<const void*, int> objects;
    int objectCount = 0;
    QList<std::pair<AmfTraits, int>> knownTraits;
    int traitsCount = 0;
    // Holds the payloads whose addresses are in `objects`, so no address is reused for a new value.
    QList<AmfValue> keepAlive;
};

void Amf3EncodeState::writeU29(quint32 v) {
    v &= kU29Max;
    if (v < 0x80) {
        out.u8(quint8(v));
    } else if (v < 0x4000) {
        out.u8(quint8((v >> 7) | 0x80));
        out.u8(quint8(v & 0x7F));
    } else if (v < 0x200000) {
        out.u8(quint8((v >> 14) | 0x80));
        out.u8(quint8(((v >> 7) & 0x7F) | 0x80));
        out.u8(quint8(v & 0x7F));
    } else {
        out.u8(quint8((v >> 22) | 0x80));
        out.u8(quint8(((v >> 15) & 0x7F) | 0x80));
        out.u8(quint8(((v >> 8) & 0x7F) | 0x80));
        out.u8(quint8(v & 0xFF));
    }
}

Result<void> Amf3EncodeState::writeInlineLength(qsizetype length, const char* what) {
    if (length > kMaxInlineLength)
        return Error(QStringLiteral("%1 of %2 exceeds the AMF3 limit of %3")
                         .arg(QLatin1String(what))
                         .arg(length)
                         .arg(kMaxInlineLength));
    writeU29(quint32(length << 1) | 1);
    return {};
}

Result<void> Amf3EncodeState::writeString(const QString& s) {
    if (s.isEmpty()) {
        out.u8(0x01);
        return {};
    }
    if (references) {
        const auto it = strings.constFind(s);
        if (it != strings.cend()) {
            writeU29(quint32(*it) << 1);
            return {};
        }
    }
    const QByteArray utf8 = s.toUtf8();
    if (auto r = writeInlineLength(utf8.size(), "a string length"); !r) return r;
    out.bytes(utf8);
    const int index = stringCount++;
    if (references && !strings.contains(s)) strings.insert(s, index);
    return {};
}

bool Amf3EncodeState::writeReference(const AmfValue& v, quint8 marker) {
    if (!references || !v.payloadId()) return false;
    const auto it = objects.constFind(v.payloadId());
    if (it == objects.cend()) return false;
    out.u8(marker);
    writeU29(quint32(*it) << 1);
    return true;
}

void Amf3EncodeState::registerObject(const AmfValue& v) {
    const int index = objectCount++;
    if (references && v.payloadId() && !objects.contains(v.payloadId())) {
        objects.insert(v.payloadId(), index);
        keepAlive.append(v);
    }
}

Result<void> Amf3EncodeState::write(const AmfValue& v, int depth) {
    switch (v.type()) {
    case AmfType::Undefined:
    case AmfType::Unsupported: // AMF3 has no "unsupported"; undefined is the nearest
        out.u8(kUndefined);
        return {};
    case AmfType::Null:
        out.u8(kNull);
        return {};
    case AmfType::Boolean:
        out.u8(v.toBool() ? kTrue : kFalse);
        return {};
    case AmfType::Integer: {
        const qint64 i = v.toInteger();
        if (i >= AmfValue::kMinInteger && i <= AmfValue::kMaxInteger) {
            out.u8(kInteger);
            writeU29(quint32(i) & kU29Max);
        } else {
            out.u8(kDouble);
            out.f64(double(i));
        }
        return {};
    }
    case AmfType::Double:
        out.u8(kDouble);
        out.f64(v.toDouble());
        return {};
    case AmfType::String:
        out.u8(kString);
        return writeString(v.toString());
    case AmfType::XmlDocument:
    case AmfType::Xml: {
        out.u8(v.isXml() ? kXml : kXmlDocument);
        const QByteArray utf8 = v.toString().toUtf8();
        if (auto r = writeInlineLength(utf8.size(), "an XML length"); !r) return r;
        out.bytes(utf8);
        ++objectCount; // a reader puts XML in the object table
        return {};
    }
    case AmfType::Date:
        out.u8(kDate);
        writeU29(1);
        out.f64(v.dateMs());
        ++objectCount;
        return {};
    case AmfType::ByteArray: {
        if (writeReference(v, kByteArray)) return {};
        out.u8(kByteArray);
        const QByteArray bytes = v.toByteArray();
        if (auto r = writeInlineLength(bytes.size(), "a byte array length"); !r) return r;
        registerObject(v);
        out.bytes(bytes);
        return {};
    }
    case AmfType::Object:
        return writeObject(v, depth);
    case AmfType::EcmaArray:
    case AmfType::StrictArray:
    case AmfType::MixedArray:
        if (writeReference(v, kArray)) return {};
        if (depth + 1 > AmfLimits().maxDepth)
            return Error(QStringLiteral("values nest deeper than %1 levels").arg(AmfLimits().maxDepth));
        out.u8(kArray);
        registerObject(v);
        return writeArray(v.elements(), v.members(), depth + 1);
    case AmfType::Vector:
        return writeVector(v, depth);
    case AmfType::Dictionary:
        return writeDictionary(v, depth);
    }
    return Error(QStringLiteral("unknown value type"));
}

Result<void> Amf3EncodeState::writeArray(const QList<AmfValue>& dense, const AmfMembers& associative,
                                         int depth) {
    if (auto r = writeInlineLength(dense.size(), "an array size"); !r) return r;
    for (const AmfMember& m : associative) {
        if (m.key.isEmpty()) return Error(QStringLiteral("an array key is empty, which AMF3 cannot carry"));
        if (auto r = writeString(m.key); !r) return r;
        if (auto r = write(m.value, depth); !r) return std::move(r.error().within(memberContext(m.key)));
    }
    out.u8(0x01);
    for (qsizetype i = 0; i < dense.size(); ++i) {
        if (auto r = write(dense.at(i), depth); !r)
            return std::move(r.error().within(QStringLiteral("element %1").arg(i)));
    }
    return {};
}

Result<void> Amf3EncodeState::writeObject(const AmfValue& v, int depth) {
    const AmfTraits& given = v.traits();
    if (given.externalizable && !isKnownExternalizableClass(given.className))
        return Error(
            QStringLiteral("externalizable class \"%1\" has no known external form").arg(given.className));
    if (writeReference(v, kObject)) return {};
    const int maxDepth = AmfLimits().maxDepth;
    if (depth + 1 > maxDepth) return Error(QStringLiteral("values nest deeper than %1 levels").arg(maxDepth));
    const qsizetype maxSealed = AmfLimits().maxSealedMembers;
    if (given.sealedNames.size() > maxSealed)
        return Error(QStringLiteral("%1 sealed members exceed the cap of %2")
                         .arg(given.sealedNames.size())
                         .arg(maxSealed));

    // Each sealed name takes the first member of that name not yet taken (so repeated names and a
    // dynamic member named like a sealed one survive); the rest are dynamic. Having any dynamic
    // members makes the traits dynamic, so nothing is lost.
    QList<AmfValue> sealedValues;
    AmfMembers dynamicMembers;
    AmfTraits traits = given;
    if (!traits.externalizable) {
        const AmfMembers& members = v.members();
        QList<bool> taken(members.size(), false);
        sealedValues.reserve(traits.sealedNames.size());
        for (const QString& name : std::as_const(traits.sealedNames)) {
            AmfValue value; // undefined when the member is missing
            for (qsizetype i = 0; i < members.size(); ++i) {
                if (!taken.at(i) && members.at(i).key == name) {
                    taken[i] = true;
                    value = members.at(i).value;
                    break;
                }
            }
            sealedValues.append(value);
        }
        for (qsizetype i = 0; i < members.size(); ++i) {
            if (!taken.at(i)) dynamicMembers.append(members.at(i));
        }
        traits.dynamic = traits.dynamic || !dynamicMembers.isEmpty();
    }

    out.u8(kObject);
    registerObject(v);

    qsizetype knownIndex = -1;
    if (references) {
        for (const auto& [known, index] : std::as_const(knownTraits)) {
            if (known == traits) {
                knownIndex = index;
                break;
            }
        }
    }
    if (knownIndex >= 0) {
        writeU29((quint32(knownIndex) << 2) | 1);
    } else {
        const quint32 header = (quint32(traits.sealedNames.size()) << 4) | (traits.dynamic ? 8u : 0u) |
                               (traits.externalizable ? 4u : 0u) | 3u;
        writeU29(header);
        if (auto r = writeString(traits.className); !r) return r;
        for (const QString& name : traits.sealedNames) {
            if (auto r = writeString(name); !r) return r;
        }
        const int index = traitsCount++;
        if (references) knownTraits.append({traits, index});
    }

    if (traits.externalizable) {
        if (auto r = write(v.externalData(), depth + 1); !r)
            return std::move(r.error().within(QStringLiteral("external data of %1").arg(traits.className)));
        return {};
    }
    for (qsizetype i = 0; i < sealedValues.size(); ++i) {
        if (auto r = write(sealedValues.at(i), depth + 1); !r)
            return std::move(r.error().within(memberContext(traits.sealedNames.at(i))));
    }
    if (traits.dynamic) {
        for (const AmfMember& m : std::as_const(dynamicMembers)) {
            if (m.key.isEmpty())
                return Error(QStringLiteral("a member name is empty, which AMF3 cannot carry"));
            if (auto r = writeString(m.key); !r) return r;
            if (auto r = write(m.value, depth + 1); !r)
                return std::move(r.error().within(memberContext(m.key)));
        }
        out.u8(0x01);
    }
    return {};
}

Result<void> Amf3EncodeState::writeVector(const AmfValue& v, int depth) {
    quint8 marker = kVectorObject;
    switch (v.vectorKind()) {
    case AmfVectorKind::Int:
        marker = kVectorInt;
        break;
    case AmfVectorKind::UInt:
        marker = kVectorUInt;
        break;
    case AmfVectorKind::Double:
        marker = kVectorDouble;
        break;
    case AmfVectorKind::Object:
        marker = kVectorObject;
        break;
    }
    if (writeReference(v, marker)) return {};
    if (depth + 1 > AmfLimits().maxDepth)
        return Error(QStringLiteral("values nest deeper than %1 levels").arg(AmfLimits().maxDepth));
    const QList<AmfValue>& items = v.elements();
    out.u8(marker);
    registerObject(v);
    if (auto r = writeInlineLength(items.size(), "a vector size"); !r) return r;
    out.u8(v.isFixedVector() ? 1 : 0);
    if (v.vectorKind() == AmfVectorKind::Object) {
        if (auto r = writeString(v.vectorTypeName()); !r) return r;
    }
    for (qsizetype i = 0; i < items.size(); ++i) {
        const AmfValue& item = items.at(i);
        switch (v.vectorKind()) {
        case AmfVectorKind::Int:
        case AmfVectorKind::UInt: {
            const bool isInt = v.vectorKind() == AmfVectorKind::Int;
            const qint64 lo = isInt ? qint64(std::numeric_limits<qint32>::min()) : 0;
            const qint64 hi = isInt ? qint64(std::numeric_limits<qint32>::max())
                                    : qint64(std::numeric_limits<quint32>::max());
            const qint64 n = item.toInteger(lo - 1);
            if (!item.isNumber() || n < lo || n > hi)
                return Error(QStringLiteral("vector item %1 is not a %2")
                                 .arg(i)
                                 .arg(isInt ? u"32-bit integer" : u"32-bit unsigned integer"));
            out.u32(quint32(n));
            break;
        }
        case AmfVectorKind::Double:
            if (!item.isNumber()) return Error(QStringLiteral("vector item %1 is not a number").arg(i));
            out.f64(item.toDouble());
            break;
        case AmfVectorKind::Object:
            if (auto r = write(item, depth + 1); !r)
                return std::move(r.error().within(QStringLiteral("vector item %1").arg(i)));
            break;
        }
    }
    return {};
}

Result<void> Amf3EncodeState::writeDictionary(const AmfValue& v, int depth) {
    if (writeReference(v, kDictionary)) return {};
    if (depth + 1 > AmfLimits().maxDepth)
        return Error(QStringLiteral("values nest deeper than %1 levels").arg(AmfLimits().maxDepth));
    const QList<AmfDictionaryEntry>& entries = v.dictionaryEntries();
    out.u8(kDictionary);
    registerObject(v);
    if (auto r = writeInlineLength(entries.size(), "a dictionary size"); !r) return r;
    out.u8(v.hasWeakKeys() ? 1 : 0);
    for (qsizetype i = 0; i < entries.size(); ++i) {
        if (auto r = write(entries.at(i).key, depth + 1); !r)
            return std::move(r.error().within(QStringLiteral("dictionary key %1").arg(i)));
        if (auto r = write(entries.at(i).value, depth + 1); !r)
            return std::move(r.error().within(QStringLiteral("dictionary value %1").arg(i)));
    }
    return {};
}

} // namespace detail

// ===================================================================================== public API

Amf3Decoder::Amf3Decoder(ByteReader& reader, const AmfLimits& limits)
    : d_(std::make_unique<detail::AmfDecodeState>(reader, limits)) {}

Amf3Decoder::~Amf3Decoder() = default;

Result<AmfValue> Amf3Decoder::read() {
    return d_->readAmf3();
}

Amf3Encoder::Amf3Encoder(ByteWriter& out) : d_(std::make_unique<detail::Amf3EncodeState>(out)) {}

Amf3Encoder::~Amf3Encoder() = default;

Result<void> Amf3Encoder::write(const AmfValue& value) {
    return write(value, 0);
}

Result<void> Amf3Encoder::write(const AmfValue& value, int depth) {
    const qsizetype start = d_->out.size();
    auto r = d_->write(value, depth);
    if (!r) d_->out.truncate(start);
    return r;
}

void Amf3Encoder::setReferencesEnabled(bool enabled) {
    d_->references = enabled;
}

bool Amf3Encoder::referencesEnabled() const {
    return d_->references;
}

void Amf3Encoder::reset() {
    d_->reset();
}

Result<AmfValue> decodeAmf3(QByteArrayView bytes, const AmfLimits& limits) {
    ByteReader reader(bytes);
    Amf3Decoder decoder(reader, limits);
    auto value = decoder.read();
    if (value && !reader.atEnd())
        return Error(QStringLiteral("%1 bytes left after the value").arg(reader.remaining()),
                     reader.position());
    return value;
}

Result<QByteArray> encodeAmf3(const AmfValue& value) {
    ByteWriter out;
    Amf3Encoder encoder(out);
    if (auto r = encoder.write(value); !r) return std::move(r.error());
    return out.take();
}

} // namespace rtmp
