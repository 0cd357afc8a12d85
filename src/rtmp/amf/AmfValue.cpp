#include "rtmp/amf/AmfValue.h"

#include <QDebug>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QTimeZone>
#include <QUrl>
#include <QUuid>
#include <cmath>
#include <limits>

namespace rtmp {

// Payload of the non-scalar kinds. Which fields mean something depends on the value's type.
struct AmfValue::Data : QSharedData {
    QByteArray bytes;                  // ByteArray
    AmfTraits traits;                  // Object
    AmfMembers members;                // Object, EcmaArray, MixedArray (associative)
    QList<AmfValue> elements;          // StrictArray, MixedArray (dense), Vector, externalizable data
    QList<AmfDictionaryEntry> entries; // Dictionary
    QString vectorTypeName;            // Vector<Object>
    AmfVectorKind vectorKind = AmfVectorKind::Object;
    bool fixed = false;    // Vector
    bool weakKeys = false; // Dictionary
};

namespace {

const AmfTraits& emptyTraits() {
    static const AmfTraits traits;
    return traits;
}
const AmfMembers& emptyMembers() {
    static const AmfMembers members;
    return members;
}
const QList<AmfValue>& emptyElements() {
    static const QList<AmfValue> elements;
    return elements;
}
const QList<AmfDictionaryEntry>& emptyEntries() {
    static const QList<AmfDictionaryEntry> entries;
    return entries;
}

bool sameDouble(double a, double b) {
    return a == b || (std::isnan(a) && std::isnan(b));
}

// Deep QVariant trees could come from anywhere in the client; stop descending rather than run out
// of stack. The encoders refuse anything deeper than their own cap anyway.
constexpr int kMaxQVariantDepth = 256;

} // namespace

AmfValue::AmfValue() = default;
AmfValue::AmfValue(std::nullptr_t) : type_(AmfType::Null) {}
AmfValue::AmfValue(bool value) : type_(AmfType::Boolean) {
    scalar_.b = value;
}
AmfValue::AmfValue(double value) : type_(AmfType::Double) {
    scalar_.f = value;
}
AmfValue::AmfValue(const QString& value) : type_(AmfType::String), text_(value) {}
AmfValue::AmfValue(const char* utf8) : type_(AmfType::String), text_(QString::fromUtf8(utf8)) {}
AmfValue::AmfValue(const AmfValue&) = default;
AmfValue::AmfValue(AmfValue&&) noexcept = default;
AmfValue& AmfValue::operator=(const AmfValue&) = default;
AmfValue& AmfValue::operator=(AmfValue&&) noexcept = default;
AmfValue::~AmfValue() = default;

AmfValue::Data& AmfValue::data() {
    if (!d_) d_ = new Data;
    return *d_; // non-const access detaches a shared payload
}

AmfValue AmfValue::integer(qint64 value) {
    if (value < kMinInteger || value > kMaxInteger) return AmfValue(double(value));
    AmfValue v;
    v.type_ = AmfType::Integer;
    v.scalar_.i = value;
    return v;
}

AmfValue AmfValue::fromInteger(quint64 value) {
    if (value > quint64(kMaxInteger)) return AmfValue(double(value));
    return integer(qint64(value));
}

AmfValue AmfValue::longString(const QString& value) {
    AmfValue v(value);
    v.longString_ = true;
    return v;
}

AmfValue AmfValue::date(double msSinceEpoch, qint16 timezoneMinutes) {
    AmfValue v;
    v.type_ = AmfType::Date;
    v.scalar_.f = msSinceEpoch;
    v.timezone_ = timezoneMinutes;
    return v;
}

AmfValue AmfValue::date(const QDateTime& when) {
    // An invalid QDateTime is ActionScript's "Invalid Date", whose time value is NaN.
    return date(when.isValid() ? double(when.toMSecsSinceEpoch()) : std::numeric_limits<double>::quiet_NaN(),
                0);
}

AmfValue AmfValue::xmlDocument(const QString& xml) {
    AmfValue v;
    v.type_ = AmfType::XmlDocument;
    v.text_ = xml;
    return v;
}

AmfValue AmfValue::xml(const QString& xml) {
    AmfValue v;
    v.type_ = AmfType::Xml;
    v.text_ = xml;
    return v;
}

AmfValue AmfValue::byteArray(const QByteArray& bytes) {
    AmfValue v;
    v.type_ = AmfType::ByteArray;
    v.data().bytes = bytes;
    return v;
}

AmfValue AmfValue::object(AmfMembers members) {
    AmfValue v;
    v.type_ = AmfType::Object;
    v.data().members = std::move(members);
    return v;
}

AmfValue AmfValue::typedObject(const QString& className, AmfMembers members) {
    AmfValue v = object(std::move(members));
    v.data().traits.className = className;
    return v;
}

AmfValue AmfValue::object(const AmfTraits& traits, AmfMembers members) {
    AmfValue v = object(std::move(members));
    v.data().traits = traits;
    return v;
}

AmfValue AmfValue::ecmaArray(AmfMembers pairs) {
    AmfValue v;
    v.type_ = AmfType::EcmaArray;
    v.data().members = std::move(pairs);
    return v;
}

AmfValue AmfValue::strictArray(QList<AmfValue> elements) {
    AmfValue v;
    v.type_ = AmfType::StrictArray;
    v.data().elements = std::move(elements);
    return v;
}

AmfValue AmfValue::mixedArray(QList<AmfValue> dense, AmfMembers associative) {
    AmfValue v;
    v.type_ = AmfType::MixedArray;
    Data& d = v.data();
    d.elements = std::move(dense);
    d.members = std::move(associative);
    return v;
}

AmfValue AmfValue::vector(AmfVectorKind kind, QList<AmfValue> items, bool fixed,
                          const QString& objectTypeName) {
    AmfValue v;
    v.type_ = AmfType::Vector;
    Data& d = v.data();
    d.vectorKind = kind;
    d.elements = std::move(items);
    d.fixed = fixed;
    d.vectorTypeName = objectTypeName;
    return v;
}

AmfValue AmfValue::dictionary(QList<AmfDictionaryEntry> entries, bool weakKeys) {
    AmfValue v;
    v.type_ = AmfType::Dictionary;
    v.data().entries = std::move(entries);
    v.data().weakKeys = weakKeys;
    return v;
}

AmfValue AmfValue::externalizable(const QString& className, const AmfValue& external) {
    AmfValue v;
    v.type_ = AmfType::Object;
    Data& d = v.data();
    d.traits.className = className;
    d.traits.dynamic = false;
    d.traits.externalizable = true;
    d.elements = {external};
    return v;
}

AmfValue AmfValue::unsupported() {
    AmfValue v;
    v.type_ = AmfType::Unsupported;
    return v;
}

bool AmfValue::isLongString() const {
    if (type_ != AmfType::String) return false;
    if (longString_) return true;
    // UTF-8 takes 1 to 3 bytes per UTF-16 unit: only count bytes when the answer is open.
    if (text_.size() * 3 <= 0xFFFF) return false;
    if (text_.size() > 0xFFFF) return true;
    return text_.toUtf8().size() > 0xFFFF;
}

bool AmfValue::isTypedObject() const {
    return isObject() && !traits().className.isEmpty();
}

bool AmfValue::isExternalizable() const {
    return isObject() && traits().externalizable;
}

bool AmfValue::hasMembers() const {
    return type_ == AmfType::Object || type_ == AmfType::EcmaArray || type_ == AmfType::MixedArray;
}

bool AmfValue::hasElements() const {
    return type_ == AmfType::StrictArray || type_ == AmfType::MixedArray || type_ == AmfType::Vector;
}

bool AmfValue::toBool(bool fallback) const {
    return type_ == AmfType::Boolean ? scalar_.b : fallback;
}

qint64 AmfValue::toInteger(qint64 fallback) const {
    if (type_ == AmfType::Integer) return scalar_.i;
    if (type_ == AmfType::Double) {
        const double f = scalar_.f;
        // 2^63 is exactly representable; anything at or beyond it does not fit.
        if (std::isfinite(f) && f == std::trunc(f) && f >= -9223372036854775808.0 &&
            f < 9223372036854775808.0)
            return qint64(f);
    }
    return fallback;
}

double AmfValue::toDouble(double fallback) const {
    if (type_ == AmfType::Integer) return double(scalar_.i);
    if (type_ == AmfType::Double) return scalar_.f;
    return fallback;
}

QString AmfValue::toString() const {
    switch (type_) {
    case AmfType::String:
    case AmfType::Xml:
    case AmfType::XmlDocument:
        return text_;
    default:
        return QString();
    }
}

double AmfValue::dateMs() const {
    return type_ == AmfType::Date ? scalar_.f : 0.0;
}

qint16 AmfValue::dateTimezone() const {
    return type_ == AmfType::Date ? timezone_ : 0;
}

QDateTime AmfValue::toDateTime() const {
    if (type_ != AmfType::Date || !std::isfinite(scalar_.f)) return QDateTime();
    // QDateTime covers far more than AMF dates need; clamp what it cannot hold to invalid.
    const double ms = scalar_.f;
    if (ms < -8.64e15 || ms > 8.64e15) return QDateTime();
    return QDateTime::fromMSecsSinceEpoch(qint64(ms), QTimeZone::utc());
}

QByteArray AmfValue::toByteArray() const {
    return type_ == AmfType::ByteArray && d_ ? d_->bytes : QByteArray();
}

const AmfTraits& AmfValue::traits() const {
    return type_ == AmfType::Object && d_ ? d_->traits : emptyTraits();
}

const AmfMembers& AmfValue::members() const {
    if (d_ && !isExternalizable() && hasMembers()) return d_->members;
    return emptyMembers();
}

const QList<AmfValue>& AmfValue::elements() const {
    return d_ && hasElements() ? d_->elements : emptyElements();
}

const QList<AmfDictionaryEntry>& AmfValue::dictionaryEntries() const {
    return type_ == AmfType::Dictionary && d_ ? d_->entries : emptyEntries();
}

AmfVectorKind AmfValue::vectorKind() const {
    return type_ == AmfType::Vector && d_ ? d_->vectorKind : AmfVectorKind::Object;
}

bool AmfValue::isFixedVector() const {
    return type_ == AmfType::Vector && d_ && d_->fixed;
}

QString AmfValue::vectorTypeName() const {
    return type_ == AmfType::Vector && d_ ? d_->vectorTypeName : QString();
}

bool AmfValue::hasWeakKeys() const {
    return type_ == AmfType::Dictionary && d_ && d_->weakKeys;
}

AmfValue AmfValue::externalData() const {
    if (isExternalizable() && !d_->elements.isEmpty()) return d_->elements.first();
    return AmfValue();
}

AmfValue AmfValue::operator[](qsizetype index) const {
    const QList<AmfValue>& list = elements();
    return index >= 0 && index < list.size() ? list.at(index) : AmfValue();
}

AmfValue AmfValue::value(QStringView key, const AmfValue& fallback) const {
    for (const AmfMember& m : members()) {
        if (m.key == key) return m.value;
    }
    return fallback;
}

bool AmfValue::contains(QStringView key) const {
    for (const AmfMember& m : members()) {
        if (m.key == key) return true;
    }
    return false;
}

qsizetype AmfValue::size() const {
    switch (type_) {
    case AmfType::Object:
        return isExternalizable() ? 0 : members().size();
    case AmfType::EcmaArray:
        return members().size();
    case AmfType::StrictArray:
    case AmfType::Vector:
        return elements().size();
    case AmfType::MixedArray:
        return elements().size() + members().size();
    case AmfType::Dictionary:
        return dictionaryEntries().size();
    default:
        return 0;
    }
}

bool AmfValue::insert(const QString& key, const AmfValue& value) {
    if (!hasMembers() || isExternalizable()) return false;
    // Copy before detaching: `value` may be this very value, and storing its payload inside itself
    // would make a cycle.
    const AmfValue copy = value;
    AmfMembers& members = data().members;
    for (AmfMember& m : members) {
        if (m.key == key) {
            m.value = copy;
            return true;
        }
    }
    members.append(AmfMember{key, copy});
    return true;
}

bool AmfValue::remove(QStringView key) {
    if (!hasMembers() || isExternalizable() || !contains(key)) return false;
    AmfMembers& members = data().members;
    for (qsizetype i = 0; i < members.size(); ++i) {
        if (members.at(i).key == key) {
            members.removeAt(i);
            return true;
        }
    }
    return false;
}

bool AmfValue::append(const AmfValue& value) {
    if (!hasElements()) return false;
    const AmfValue copy = value; // see insert()
    data().elements.append(copy);
    return true;
}

// ---- Qt conversion ----

namespace {

QVariant membersToMap(const AmfMembers& members) {
    QVariantMap map;
    for (const AmfMember& m : members) {
        if (!map.contains(m.key)) // first wins, as with value()
            map.insert(m.key, m.value.toQVariant());
    }
    return map;
}

QVariant elementsToList(const QList<AmfValue>& elements) {
    QVariantList list;
    list.reserve(elements.size());
    for (const AmfValue& e : elements)
        list.append(e.toQVariant());
    return list;
}

AmfValue fromQVariantAt(const QVariant& v, int depth);

AmfValue fromMap(const QVariantMap& map, int depth) {
    AmfMembers members;
    members.reserve(map.size());
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        members.append(AmfMember{it.key(), fromQVariantAt(it.value(), depth + 1)});
    return AmfValue::object(std::move(members));
}

AmfValue fromList(const QVariantList& list, int depth) {
    QList<AmfValue> elements;
    elements.reserve(list.size());
    for (const QVariant& e : list)
        elements.append(fromQVariantAt(e, depth + 1));
    return AmfValue::strictArray(std::move(elements));
}

AmfValue fromQVariantAt(const QVariant& v, int depth) {
    if (depth > kMaxQVariantDepth) return AmfValue::undefined();
    if (!v.isValid()) return AmfValue::null();
    const QMetaType type = v.metaType();
    if (type == QMetaType::fromType<AmfValue>()) return v.value<AmfValue>();
    if (type == QMetaType::fromType<AmfOrderedMap>()) {
        AmfMembers members;
        const auto pairs = v.value<AmfOrderedMap>();
        members.reserve(pairs.size());
        for (const auto& [key, value] : pairs)
            members.append(AmfMember{key, fromQVariantAt(value, depth + 1)});
        return AmfValue::object(std::move(members));
    }
    switch (type.id()) {
    case QMetaType::Nullptr:
        return AmfValue::null();
    case QMetaType::Bool:
        return AmfValue(v.toBool());
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::SChar:
    case QMetaType::Long:
    case QMetaType::LongLong:
        return AmfValue::integer(v.toLongLong());
    case QMetaType::UInt:
    case QMetaType::UShort:
    case QMetaType::UChar:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
        return AmfValue(v.toULongLong());
    case QMetaType::Char:
        return AmfValue::integer(v.toInt());
    case QMetaType::Double:
    case QMetaType::Float:
        return AmfValue(v.toDouble());
    case QMetaType::QString:
        return AmfValue(v.toString());
    case QMetaType::QChar:
        return AmfValue(QString(v.toChar()));
    case QMetaType::QUrl:
        return AmfValue(v.toUrl().toString());
    case QMetaType::QUuid:
        return AmfValue(v.toUuid().toString(QUuid::WithoutBraces));
    case QMetaType::QByteArray:
        return AmfValue::byteArray(v.toByteArray());
    case QMetaType::QDateTime:
        return AmfValue::date(v.toDateTime());
    case QMetaType::QDate:
        return AmfValue::date(v.toDate().startOfDay(QTimeZone::utc()));
    case QMetaType::QVariantMap:
        return fromMap(v.toMap(), depth);
    case QMetaType::QVariantHash: {
        const QVariantHash hash = v.toHash();
        QStringList keys = hash.keys();
        keys.sort();
        AmfMembers members;
        members.reserve(keys.size());
        for (const QString& key : keys)
            members.append(AmfMember{key, fromQVariantAt(hash.value(key), depth + 1)});
        return AmfValue::object(std::move(members));
    }
    case QMetaType::QVariantList:
        return fromList(v.toList(), depth);
    case QMetaType::QStringList: {
        QList<AmfValue> elements;
        for (const QString& s : v.toStringList())
            elements.append(AmfValue(s));
        return AmfValue::strictArray(std::move(elements));
    }
    case QMetaType::QJsonValue:
        return fromQVariantAt(v.toJsonValue().toVariant(), depth);
    case QMetaType::QJsonObject:
        return fromMap(v.toJsonObject().toVariantMap(), depth);
    case QMetaType::QJsonArray:
        return fromList(v.toJsonArray().toVariantList(), depth);
    default:
        break;
    }
    if (v.canConvert<QString>()) return AmfValue(v.toString());
    return AmfValue::undefined();
}

} // namespace

QVariant AmfValue::toQVariant() const {
    switch (type_) {
    case AmfType::Undefined:
    case AmfType::Unsupported:
        return QVariant();
    case AmfType::Null:
        return QVariant::fromValue(nullptr);
    case AmfType::Boolean:
        return scalar_.b;
    case AmfType::Integer:
        // Always within the 29-bit range, so int holds it.
        return int(scalar_.i);
    case AmfType::Double:
        return scalar_.f;
    case AmfType::String:
    case AmfType::Xml:
    case AmfType::XmlDocument:
        return text_;
    case AmfType::Date:
        return toDateTime();
    case AmfType::ByteArray:
        return toByteArray();
    case AmfType::Object:
        if (isExternalizable()) return externalData().toQVariant();
        return membersToMap(members());
    case AmfType::EcmaArray:
        return membersToMap(members());
    case AmfType::StrictArray:
    case AmfType::Vector:
        return elementsToList(elements());
    case AmfType::MixedArray: {
        if (members().isEmpty()) return elementsToList(elements());
        QVariantMap map = membersToMap(members()).toMap();
        const QList<AmfValue>& dense = elements();
        for (qsizetype i = 0; i < dense.size(); ++i)
            map.insert(QString::number(i), dense.at(i).toQVariant());
        return map;
    }
    case AmfType::Dictionary: {
        QVariantMap map;
        for (const AmfDictionaryEntry& e : dictionaryEntries()) {
            const QString key = e.key.isString()   ? e.key.toString()
                                : e.key.isNumber() ? QString::number(e.key.toDouble(), 'g', 17)
                                                   : e.key.toDebugString();
            if (!map.contains(key)) map.insert(key, e.value.toQVariant());
        }
        return map;
    }
    }
    return QVariant();
}

AmfValue AmfValue::fromQVariant(const QVariant& value) {
    return fromQVariantAt(value, 0);
}

AmfValue AmfValue::fromOrderedPairs(const AmfOrderedMap& pairs) {
    return fromQVariantAt(QVariant::fromValue(pairs), 0);
}

// ---- text form ----

namespace {

QString quoted(const QString& s) {
    QString out;
    out.reserve(s.size() + 2);
    out += u'"';
    for (QChar c : s) {
        switch (c.unicode()) {
        case '"':
            out += u"\\\"";
            break;
        case '\\':
            out += u"\\\\";
            break;
        case '\n':
            out += u"\\n";
            break;
        case '\r':
            out += u"\\r";
            break;
        case '\t':
            out += u"\\t";
            break;
        default:
            if (c.unicode() < 0x20)
                out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
            else
                out += c;
        }
    }
    out += u'"';
    return out;
}

QString doubleText(double f) {
    if (std::isnan(f)) return QStringLiteral("NaN");
    if (std::isinf(f)) return f > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");
    QString s = QString::number(f, 'g', 17);
    if (!s.contains(u'.') && !s.contains(u'e') && !s.contains(u'n'))
        s += QStringLiteral(".0"); // tells doubles from integers
    return s;
}

void appendMembers(QString& out, const AmfMembers& members) {
    out += u'{';
    bool first = true;
    for (const AmfMember& m : members) {
        if (!first) out += u", ";
        first = false;
        out += quoted(m.key) + QStringLiteral(": ") + m.value.toDebugString();
    }
    out += u'}';
}

void appendElements(QString& out, const QList<AmfValue>& elements) {
    out += u'[';
    for (qsizetype i = 0; i < elements.size(); ++i) {
        if (i) out += u", ";
        out += elements.at(i).toDebugString();
    }
    out += u']';
}

} // namespace

QString AmfValue::toDebugString() const {
    QString out;
    switch (type_) {
    case AmfType::Undefined:
        return QStringLiteral("undefined");
    case AmfType::Null:
        return QStringLiteral("null");
    case AmfType::Unsupported:
        return QStringLiteral("unsupported");
    case AmfType::Boolean:
        return scalar_.b ? QStringLiteral("true") : QStringLiteral("false");
    case AmfType::Integer:
        return QString::number(scalar_.i);
    case AmfType::Double:
        return doubleText(scalar_.f);
    case AmfType::String:
        return longString_ ? QStringLiteral("long ") + quoted(text_) : quoted(text_);
    case AmfType::Xml:
        return QStringLiteral("xml(") + quoted(text_) + u')';
    case AmfType::XmlDocument:
        return QStringLiteral("xmldoc(") + quoted(text_) + u')';
    case AmfType::Date: {
        out = QStringLiteral("date(") + doubleText(scalar_.f);
        const QDateTime when = toDateTime();
        if (when.isValid()) out += u' ' + when.toString(Qt::ISODateWithMs);
        if (timezone_) out += QStringLiteral(" zone %1").arg(timezone_);
        return out + u')';
    }
    case AmfType::ByteArray: {
        const QByteArray b = toByteArray();
        out = QStringLiteral("bytes(%1: ").arg(b.size());
        out += QString::fromLatin1(b.left(32).toHex(' '));
        if (b.size() > 32) out += u" ...";
        return out + u')';
    }
    case AmfType::Object: {
        const AmfTraits& t = traits();
        if (t.externalizable)
            return t.className + QStringLiteral("(external ") + externalData().toDebugString() + u')';
        if (!t.className.isEmpty()) out += t.className;
        if (!t.sealedNames.isEmpty() || !t.dynamic) {
            out += QStringLiteral("<sealed %1%2>")
                       .arg(t.sealedNames.join(u','), t.dynamic ? QStringLiteral(" dynamic") : QString());
        }
        appendMembers(out, members());
        return out;
    }
    case AmfType::EcmaArray:
        out = QStringLiteral("ecma");
        appendMembers(out, members());
        return out;
    case AmfType::StrictArray:
        appendElements(out, elements());
        return out;
    case AmfType::MixedArray:
        out = QStringLiteral("mixed(");
        appendElements(out, elements());
        out += u", ";
        appendMembers(out, members());
        return out + u')';
    case AmfType::Vector: {
        static const char* const kinds[] = {"int", "uint", "double", "object"};
        out = QStringLiteral("vector<%1%2%3>")
                  .arg(QLatin1String(kinds[int(vectorKind())]),
                       vectorTypeName().isEmpty() ? QString() : u' ' + vectorTypeName(),
                       isFixedVector() ? QStringLiteral(" fixed") : QString());
        appendElements(out, elements());
        return out;
    }
    case AmfType::Dictionary: {
        out = hasWeakKeys() ? QStringLiteral("dictionary(weak){") : QStringLiteral("dictionary{");
        bool first = true;
        for (const AmfDictionaryEntry& e : dictionaryEntries()) {
            if (!first) out += u", ";
            first = false;
            out += e.key.toDebugString() + QStringLiteral(": ") + e.value.toDebugString();
        }
        return out + u'}';
    }
    }
    return out;
}

bool AmfValue::operator==(const AmfValue& other) const {
    if (type_ != other.type_) return false;
    switch (type_) {
    case AmfType::Undefined:
    case AmfType::Null:
    case AmfType::Unsupported:
        return true;
    case AmfType::Boolean:
        return scalar_.b == other.scalar_.b;
    case AmfType::Integer:
        return scalar_.i == other.scalar_.i;
    case AmfType::Double:
        return sameDouble(scalar_.f, other.scalar_.f);
    case AmfType::String:
        return longString_ == other.longString_ && text_ == other.text_;
    case AmfType::Xml:
    case AmfType::XmlDocument:
        return text_ == other.text_;
    case AmfType::Date:
        return sameDouble(scalar_.f, other.scalar_.f) && timezone_ == other.timezone_;
    default:
        break;
    }
    if (d_ == other.d_) return true;
    static const Data empty;
    const Data& a = d_ ? *d_ : empty;
    const Data& b = other.d_ ? *other.d_ : empty;
    switch (type_) {
    case AmfType::ByteArray:
        return a.bytes == b.bytes;
    case AmfType::Object:
        return a.traits == b.traits && a.members == b.members && a.elements == b.elements;
    case AmfType::EcmaArray:
        return a.members == b.members;
    case AmfType::StrictArray:
        return a.elements == b.elements;
    case AmfType::MixedArray:
        return a.elements == b.elements && a.members == b.members;
    case AmfType::Vector:
        return a.vectorKind == b.vectorKind && a.fixed == b.fixed && a.vectorTypeName == b.vectorTypeName &&
               a.elements == b.elements;
    case AmfType::Dictionary:
        return a.weakKeys == b.weakKeys && a.entries == b.entries;
    default:
        return false;
    }
}

QDebug operator<<(QDebug debug, const AmfValue& value) {
    QDebugStateSaver saver(debug);
    debug.noquote().nospace() << "AmfValue(" << value.toDebugString() << ')';
    return debug;
}

} // namespace rtmp
