#include "utilities/logging/JsonText.h"

#include <QLocale>
#include <QStringList>
#include <cmath>

namespace {

constexpr int kMaxDepth = 64;

bool appendText(QString& out, const QString& text) {
    static constexpr char kHex[] = "0123456789abcdef";
    out += QLatin1Char('"');
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text[i];
        const char16_t u = c.unicode();
        if (c.isHighSurrogate()) {
            if (i + 1 >= n || !text[i + 1].isLowSurrogate()) return false;
            out += c;
            out += text[++i];
            continue;
        }
        if (c.isLowSurrogate()) return false;
        switch (u) {
        case u'"':
            out += QLatin1String("\\\"");
            break;
        case u'\\':
            out += QLatin1String("\\\\");
            break;
        case u'\b':
            out += QLatin1String("\\b");
            break;
        case u'\f':
            out += QLatin1String("\\f");
            break;
        case u'\n':
            out += QLatin1String("\\n");
            break;
        case u'\r':
            out += QLatin1String("\\r");
            break;
        case u'\t':
            out += QLatin1String("\\t");
            break;
        default:
            if (u < 0x20) {
                out += QLatin1String("\\u00");
                out += QLatin1Char(kHex[u >> 4]);
                out += QLatin1Char(kHex[u & 0xf]);
            } else {
                out += c;
            }
        }
    }
    out += QLatin1Char('"');
    return true;
}

bool appendNumber(QString& out, double d) {
    if (!std::isfinite(d)) return false; // Qt turns these into null, and a lone null into plain text
    // Qt keeps whole numbers a double holds exactly as integers (so -0 is written "0").
    constexpr double kExact = 9007199254740992.0; // 2^53
    if (d == std::trunc(d) && d >= -kExact && d <= kExact) {
        out += QString::number(qint64(d));
        return true;
    }
    out += QString::fromLatin1(QByteArray::number(d, 'g', QLocale::FloatingPointShortest));
    return true;
}

bool isAscii(const QString& key) {
    for (const QChar c : key)
        if (c.unicode() >= 0x80) return false;
    return true;
}

bool append(QString& out, const QVariant& value, int depth) {
    if (depth > kMaxDepth) return false;
    switch (value.metaType().id()) {
    case QMetaType::UnknownType:
    case QMetaType::Nullptr:
        out += QLatin1String("null");
        return true;
    case QMetaType::Bool:
        out += value.toBool() ? QLatin1String("true") : QLatin1String("false");
        return true;
    case QMetaType::Int:
    case QMetaType::LongLong:
        out += QString::number(value.toLongLong());
        return true;
    case QMetaType::UInt:
        out += QString::number(value.toUInt());
        return true;
    case QMetaType::Double:
    case QMetaType::Float:
        return appendNumber(out, value.toDouble());
    case QMetaType::QString:
        return appendText(out, value.toString());
    case QMetaType::QStringList: {
        out += QLatin1Char('[');
        const QStringList list = value.toStringList();
        for (qsizetype i = 0; i < list.size(); ++i) {
            if (i) out += QLatin1Char(',');
            if (!appendText(out, list[i])) return false;
        }
        out += QLatin1Char(']');
        return true;
    }
    case QMetaType::QVariantList: {
        out += QLatin1Char('[');
        const QVariantList& list = *static_cast<const QVariantList*>(value.constData());
        for (qsizetype i = 0; i < list.size(); ++i) {
            if (i) out += QLatin1Char(',');
            if (!append(out, list[i], depth + 1)) return false;
        }
        out += QLatin1Char(']');
        return true;
    }
    case QMetaType::QVariantMap: {
        // A map's keys are in the order Qt's object keeps them as long as they are plain ASCII.
        out += QLatin1Char('{');
        const QVariantMap& map = *static_cast<const QVariantMap*>(value.constData());
        bool first = true;
        for (auto it = map.cbegin(); it != map.cend(); ++it) {
            if (!isAscii(it.key())) return false;
            if (!first) out += QLatin1Char(',');
            first = false;
            if (!appendText(out, it.key())) return false;
            out += QLatin1Char(':');
            if (!append(out, it.value(), depth + 1)) return false;
        }
        out += QLatin1Char('}');
        return true;
    }
    default:
        return false;
    }
}

} // namespace

namespace JsonText {

std::optional<QString> of(const QVariant& value) {
    QString out;
    out.reserve(128);
    if (!append(out, value, 0)) return std::nullopt;
    return out;
}

} // namespace JsonText
