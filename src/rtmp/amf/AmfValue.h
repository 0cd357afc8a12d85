#pragma once
// One AMF value as it travels over RTMP. Unlike QVariant it keeps what the wire distinguishes: member
// order, integer vs double, undefined vs null, dates with their zone field, byte arrays, XML kinds,
// ECMA vs strict vs AMF3 mixed arrays, class names and AMF3 traits. Values are implicitly shared
// (copies are cheap) and plain values: no identity, no cycles.

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QMetaType>
#include <QSharedDataPointer>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QtGlobal>
#include <type_traits>
#include <utility>

class QDebug;

namespace rtmp {

enum class AmfType : quint8 {
    Undefined,
    Null,
    Boolean,
    Integer, // always within the AMF3 integer range [-2^28, 2^28); larger integers are Double
    Double,
    String,      // AMF0 0x02 / 0x0C (long string), AMF3 0x06
    Date,        // milliseconds since the epoch (UTC) + the AMF0 zone field (minutes)
    XmlDocument, // AMF0 0x0F, AMF3 0x07
    Xml,         // AMF3 0x0B (E4X)
    ByteArray,   // AMF3 0x0C
    Object,      // AMF0 0x03 / 0x10 (typed), AMF3 0x0A: ordered members + traits
    EcmaArray,   // AMF0 0x08: ordered key/value pairs
    StrictArray, // AMF0 0x0A; AMF3 0x09 without associative part
    MixedArray,  // AMF3 0x09 with an associative part: dense elements + ordered pairs
    Vector,      // AMF3 0x0D..0x10
    Dictionary,  // AMF3 0x11
    Unsupported, // AMF0 0x0D
};

enum class AmfVectorKind : quint8 { Int, UInt, Double, Object };

// What AMF3 says about an object's class. AMF0 objects are anonymous and dynamic; AMF0 typed
// objects carry only a class name.
struct AmfTraits {
    QString className;       // "" for anonymous objects
    QStringList sealedNames; // AMF3 sealed members, in wire order
    bool dynamic = true;
    bool externalizable = false;

    bool operator==(const AmfTraits& other) const = default;
};

struct AmfMember;
struct AmfDictionaryEntry;
namespace detail {
class Amf3EncodeState;
}
using AmfMembers = QList<AmfMember>;

// For fromQVariant: QVariantMap sorts its keys, so callers that care about order pass these pairs.
using AmfOrderedMap = QList<std::pair<QString, QVariant>>;

class AmfValue {
public:
    // The AMF3 integer range; integers outside it become doubles.
    static constexpr qint64 kMinInteger = -(qint64(1) << 28);
    static constexpr qint64 kMaxInteger = (qint64(1) << 28) - 1;

    AmfValue(); // undefined
    AmfValue(std::nullptr_t);
    AmfValue(bool value);
    AmfValue(double value);
    AmfValue(const QString& value);
    AmfValue(const char* utf8);
    // Bytes are not text: say which one is meant (byteArray(), or a QString).
    AmfValue(const QByteArray&) = delete;
    template <typename I, std::enable_if_t<std::is_integral_v<I> && !std::is_same_v<I, bool>, int> = 0>
    AmfValue(I value) : AmfValue(fromInteger(value)) {}

    AmfValue(const AmfValue&);
    AmfValue(AmfValue&&) noexcept;
    AmfValue& operator=(const AmfValue&);
    AmfValue& operator=(AmfValue&&) noexcept;
    ~AmfValue();

    // ---- factories ----
    static AmfValue undefined() { return AmfValue(); }
    static AmfValue null() { return AmfValue(nullptr); }
    static AmfValue boolean(bool value) { return AmfValue(value); }
    static AmfValue integer(qint64 value); // Double when outside the AMF3 integer range
    static AmfValue number(double value) { return AmfValue(value); }
    static AmfValue string(const QString& value) { return AmfValue(value); }
    // Marks the string to go as an AMF0 long string (0x0C) even when short; strings over 65535 UTF-8
    // bytes go long anyway.
    static AmfValue longString(const QString& value);
    static AmfValue date(double msSinceEpoch, qint16 timezoneMinutes = 0);
    static AmfValue date(const QDateTime& when); // an invalid QDateTime gives NaN ms ("Invalid Date")
    static AmfValue xmlDocument(const QString& xml);
    static AmfValue xml(const QString& xml);
    static AmfValue byteArray(const QByteArray& bytes);
    static AmfValue object(AmfMembers members = {});
    static AmfValue typedObject(const QString& className, AmfMembers members = {});
    // An AMF3 object with explicit traits. Each sealed name takes the first member of that key not
    // taken yet (a missing one goes as undefined); the other members are the dynamic part.
    static AmfValue object(const AmfTraits& traits, AmfMembers members);
    static AmfValue ecmaArray(AmfMembers pairs = {});
    static AmfValue strictArray(QList<AmfValue> elements = {});
    static AmfValue mixedArray(QList<AmfValue> dense, AmfMembers associative);
    // Int items are Integer, UInt items Integer/Double, Double items Double, Object items any value.
    static AmfValue vector(AmfVectorKind kind, QList<AmfValue> items, bool fixed = false,
                           const QString& objectTypeName = QString());
    static AmfValue dictionary(QList<AmfDictionaryEntry> entries, bool weakKeys = false);
    // An externalizable AMF3 object whose external form is one AMF3 value (the classes we know:
    // see Amf3.h).
    static AmfValue externalizable(const QString& className, const AmfValue& data);
    static AmfValue unsupported();

    // ---- type queries ----
    AmfType type() const { return type_; }
    bool isUndefined() const { return type_ == AmfType::Undefined; }
    bool isNull() const { return type_ == AmfType::Null; }
    bool isNullOrUndefined() const { return isNull() || isUndefined(); }
    bool isBool() const { return type_ == AmfType::Boolean; }
    bool isInteger() const { return type_ == AmfType::Integer; }
    bool isDouble() const { return type_ == AmfType::Double; }
    bool isNumber() const { return isInteger() || isDouble(); }
    bool isString() const { return type_ == AmfType::String; }
    bool isLongString() const; // a String that goes as 0x0C (marked, or over 65535 UTF-8 bytes)
    bool isDate() const { return type_ == AmfType::Date; }
    bool isXmlDocument() const { return type_ == AmfType::XmlDocument; }
    bool isXml() const { return type_ == AmfType::Xml; }
    bool isByteArray() const { return type_ == AmfType::ByteArray; }
    bool isObject() const { return type_ == AmfType::Object; }
    bool isTypedObject() const;    // an Object with a class name
    bool isExternalizable() const; // an Object whose traits say externalizable
    bool isEcmaArray() const { return type_ == AmfType::EcmaArray; }
    bool isStrictArray() const { return type_ == AmfType::StrictArray; }
    bool isMixedArray() const { return type_ == AmfType::MixedArray; }
    bool isVector() const { return type_ == AmfType::Vector; }
    bool isDictionary() const { return type_ == AmfType::Dictionary; }
    bool isUnsupported() const { return type_ == AmfType::Unsupported; }
    // Has keyed members: Object, EcmaArray, MixedArray (its associative part).
    bool hasMembers() const;
    // Has elements: StrictArray, MixedArray (dense part), Vector.
    bool hasElements() const;

    // ---- reading ----
    bool toBool(bool fallback = false) const;    // Boolean only
    qint64 toInteger(qint64 fallback = 0) const; // Integer, or a Double with an integral value
    double toDouble(double fallback = 0) const;  // Integer or Double
    QString toString() const;                    // String, Xml, XmlDocument; else ""
    double dateMs() const;
    qint16 dateTimezone() const;
    QDateTime toDateTime() const; // UTC; invalid for non-dates
    QByteArray toByteArray() const;

    const AmfTraits& traits() const; // Object; empty anonymous traits for anything else
    QString className() const { return traits().className; }
    const AmfMembers& members() const;       // Object, EcmaArray, MixedArray associative part
    const QList<AmfValue>& elements() const; // StrictArray, MixedArray dense part, Vector
    const QList<AmfDictionaryEntry>& dictionaryEntries() const;
    AmfVectorKind vectorKind() const;
    bool isFixedVector() const;
    QString vectorTypeName() const; // Vector<Object> element class name ("" or "*" for any)
    bool hasWeakKeys() const;       // Dictionary
    AmfValue externalData() const;  // externalizable Object: its one external value

    // Member by key (first match), element by index; Undefined when absent or not that kind.
    AmfValue operator[](QStringView key) const { return value(key); }
    AmfValue operator[](const char* key) const { return value(QString::fromUtf8(key)); }
    AmfValue operator[](qsizetype index) const;
    AmfValue operator[](int index) const { return (*this)[qsizetype(index)]; }
    AmfValue value(QStringView key, const AmfValue& fallback = AmfValue()) const;
    bool contains(QStringView key) const;
    // Members (Object, EcmaArray), elements (StrictArray, Vector), dense + associative (MixedArray),
    // entries (Dictionary); 0 otherwise.
    qsizetype size() const;

    // ---- building ----
    // Object / EcmaArray / MixedArray: replaces the member of that key or appends one. Returns false
    // (and changes nothing) on other kinds.
    bool insert(const QString& key, const AmfValue& value);
    bool remove(QStringView key);
    // StrictArray / MixedArray (dense part) / Vector: appends. Returns false on other kinds.
    bool append(const AmfValue& value);

    // ---- Qt conversion ----
    // Undefined -> invalid QVariant; Null -> QVariant of nullptr; numbers -> int/qlonglong/double;
    // strings and XML -> QString; Date -> QDateTime (UTC); ByteArray -> QByteArray; objects and ECMA
    // arrays -> QVariantMap; strict arrays and vectors -> QVariantList; a mixed array -> QVariantList
    // when it has no associative part, else QVariantMap with the dense part under "0", "1", ...;
    // Dictionary -> QVariantMap keyed by the keys' text; externalizable -> its external value.
    QVariant toQVariant() const;
    // Invalid or nullptr -> Null; bool; integers -> Integer within the AMF3 range else Double;
    // floating -> Double; QString/QUrl/QChar -> String; QByteArray -> ByteArray; QDateTime/QDate -> Date;
    // QVariantMap/QVariantHash/QJsonObject -> Object (map order; hash keys sorted);
    // AmfOrderedMap -> Object in the given order; QVariantList/QStringList/QJsonArray -> StrictArray;
    // a QVariant holding an AmfValue -> that value; anything else that converts to text -> String,
    // else Undefined.
    static AmfValue fromQVariant(const QVariant& value);
    static AmfValue fromOrderedPairs(const AmfOrderedMap& pairs);

    // JSON-like text for logs and test failures: {"app": "live", "n": 3, "d": 3.0, "u": undefined}
    QString toDebugString() const;

    // Deep, exact comparison (type, order, traits, zone field, long-string mark; NaN equals NaN).
    bool operator==(const AmfValue& other) const;
    bool operator!=(const AmfValue& other) const { return !(*this == other); }

private:
    struct Data;
    friend class detail::Amf3EncodeState;
    // Identity of the shared payload (0 for scalars): two values with the same payload are equal.
    const void* payloadId() const { return d_.constData(); }
    static AmfValue fromInteger(qint64 v) { return integer(v); }
    static AmfValue fromInteger(quint64 v);
    template <typename I> static AmfValue fromInteger(I v) {
        if constexpr (std::is_signed_v<I>)
            return integer(qint64(v));
        else
            return fromInteger(quint64(v));
    }
    Data& data(); // detaches, creating the payload if needed
    const Data* constData() const { return d_.constData(); }

    AmfType type_ = AmfType::Undefined;
    bool longString_ = false;
    qint16 timezone_ = 0;
    union {
        bool b;
        qint64 i;
        double f;
    } scalar_{};
    QString text_; // String, Xml, XmlDocument
    QSharedDataPointer<Data> d_;
};

struct AmfMember {
    QString key;
    AmfValue value;
    bool operator==(const AmfMember& other) const { return key == other.key && value == other.value; }
};

struct AmfDictionaryEntry {
    AmfValue key;
    AmfValue value;
    bool operator==(const AmfDictionaryEntry& other) const {
        return key == other.key && value == other.value;
    }
};

QDebug operator<<(QDebug debug, const AmfValue& value);

} // namespace rtmp

Q_DECLARE_METATYPE(rtmp::AmfValue)
Q_DECLARE_METATYPE(rtmp::AmfOrderedMap)
