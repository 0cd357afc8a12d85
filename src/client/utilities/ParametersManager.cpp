#include "utilities/ParametersManager.h"

#include <QDateTime>
#include <QLocale>

#include <cmath>

namespace {

const QString kSchemePrefix = QStringLiteral("parlivo:");

int hexDigit(QChar c) {
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9') return u - u'0';
    if (u >= u'a' && u <= u'f') return u - u'a' + 10;
    if (u >= u'A' && u <= u'F') return u - u'A' + 10;
    return -1;
}

// Reads `count` hex digits at `pos`; -1 when any of them is missing or not a hex digit.
int hexRun(const QString& text, qsizetype pos, int count) {
    if (pos + count > text.size()) return -1;
    int value = 0;
    for (int i = 0; i < count; ++i) {
        const int d = hexDigit(text.at(pos + i));
        if (d < 0) return -1;
        value = value * 16 + d;
    }
    return value;
}

// %XX becomes the character with that code, %uXXXX that UTF-16 unit. Escapes are not combined into
// UTF-8 sequences, "+" stays "+", and a "%" that starts no escape is kept as it is.
QString percentDecode(const QString& text) {
    if (!text.contains(QLatin1Char('%'))) return text;
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('%')) {
            if (i + 1 < text.size() && text.at(i + 1) == QLatin1Char('u')) {
                const int unit = hexRun(text, i + 2, 4);
                if (unit >= 0) {
                    out.append(QChar(static_cast<char16_t>(unit)));
                    i += 5;
                    continue;
                }
            }
            const int code = hexRun(text, i + 1, 2);
            if (code >= 0) {
                out.append(QChar(static_cast<char16_t>(code)));
                i += 2;
                continue;
            }
        }
        out.append(c);
    }
    return out;
}

bool isNumberSpace(QChar c) {
    // QChar::isSpace covers the separators and the control blanks; the byte-order mark counts as well.
    return c.isSpace() || c.unicode() == 0xFEFF;
}

bool isDigit(QChar c) {
    return c.unicode() >= u'0' && c.unicode() <= u'9';
}

// [+-]? (digits [. digits?] | . digits) ([eE] [+-]? digits)?
bool isDecimal(QStringView s) {
    qsizetype i = 0;
    const qsizetype n = s.size();
    if (i < n && (s[i] == QLatin1Char('+') || s[i] == QLatin1Char('-'))) ++i;
    qsizetype intDigits = 0;
    while (i < n && isDigit(s[i])) {
        ++i;
        ++intDigits;
    }
    qsizetype fracDigits = 0;
    if (i < n && s[i] == QLatin1Char('.')) {
        ++i;
        while (i < n && isDigit(s[i])) {
            ++i;
            ++fracDigits;
        }
    }
    if (intDigits == 0 && fracDigits == 0) return false;
    if (i < n && (s[i] == QLatin1Char('e') || s[i] == QLatin1Char('E'))) {
        ++i;
        if (i < n && (s[i] == QLatin1Char('+') || s[i] == QLatin1Char('-'))) ++i;
        qsizetype expDigits = 0;
        while (i < n && isDigit(s[i])) {
            ++i;
            ++expDigits;
        }
        if (expDigits == 0) return false;
    }
    return i == n;
}

// A present value is an entry with a valid value; an item that had no "=" is stored without one.
const QVariant* findValue(ParameterEnum::Key key) {
    const auto& set = ParametersManager::params();
    const auto it = set.constFind(ParameterEnum::getName(key));
    if (it == set.constEnd() || !it->isValid()) return nullptr;
    return &*it;
}

} // namespace

QHash<QString, QVariant>& ParametersManager::params() {
    // Starts as the launch parameters, taken once at first use.
    static QHash<QString, QVariant> set = getStartupParams();
    return set;
}

QHash<QString, QVariant> ParametersManager::getStartupParams() {
    // A desktop build is not handed launch parameters; the invocation argument arrives through the
    // login screen instead.
    return {};
}

void ParametersManager::setParamsFromQueryString(const QString& text) {
    QString rest = text;
    const qsizetype at = rest.indexOf(kSchemePrefix);
    if (at >= 0) rest.remove(at, kSchemePrefix.size());
    setParamsFromQueryArray(rest.split(QLatin1Char('&'), Qt::KeepEmptyParts));
}

void ParametersManager::setParamsFromQueryArray(const QStringList& items) {
    auto& set = params();
    for (const QString& item : items) {
        if (item.isEmpty()) continue;
        const qsizetype firstEq = item.indexOf(QLatin1Char('='));
        if (firstEq < 0) {
            set.insert(item, QVariant());
            continue;
        }
        const QString key = item.left(firstEq);
        const qsizetype secondEq = item.indexOf(QLatin1Char('='), firstEq + 1);
        const qsizetype valueEnd = secondEq < 0 ? item.size() : secondEq;
        set.insert(key, percentDecode(item.mid(firstEq + 1, valueEnd - firstEq - 1)));
    }
}

bool ParametersManager::getBoolean(ParameterEnum::Key key) {
    const QVariant* value = findValue(key);
    if (!value) return false;
    const QString text = value->toString();
    if (text == QLatin1String("false")) return false;
    if (text == QLatin1String("true")) return true;
    return !text.isEmpty();
}

QString ParametersManager::getString(ParameterEnum::Key key, const QString& defaultValue) {
    const QVariant* value = findValue(key);
    if (!value) return defaultValue;
    const QString text = value->toString();
    return text.isEmpty() ? defaultValue : text;
}

double ParametersManager::getNumber(ParameterEnum::Key key, double defaultValue) {
    const QVariant* value = findValue(key);
    if (!value) return defaultValue;
    const double number = toNumber(*value);
    return std::isnan(number) ? defaultValue : number;
}

std::optional<QStringList> ParametersManager::getArray(ParameterEnum::Key key,
                                                       const std::optional<QStringList>& defaultValue,
                                                       const QString& separator) {
    const QVariant* value = findValue(key);
    if (!value) return defaultValue;
    const QString text = value->toString();
    if (text.isEmpty()) return defaultValue;
    if (separator.isEmpty()) {
        // An empty separator splits into single characters rather than yielding empty pieces.
        QStringList pieces;
        pieces.reserve(text.size());
        for (const QChar c : text)
            pieces.append(QString(c));
        return pieces;
    }
    return text.split(separator, Qt::KeepEmptyParts);
}

double ParametersManager::parseNumber(const QString& text) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isNumberSpace(text.at(begin)))
        ++begin;
    while (end > begin && isNumberSpace(text.at(end - 1)))
        --end;
    const QStringView s = QStringView(text).mid(begin, end - begin);
    if (s.isEmpty()) return 0.0;

    if (s == u"Infinity" || s == u"+Infinity") return std::numeric_limits<double>::infinity();
    if (s == u"-Infinity") return -std::numeric_limits<double>::infinity();

    if (s.size() > 2 && s.startsWith(u"0x")) {
        double value = 0.0;
        for (qsizetype i = 2; i < s.size(); ++i) {
            const int d = hexDigit(s[i]);
            if (d < 0) return std::numeric_limits<double>::quiet_NaN();
            value = value * 16.0 + d;
        }
        return value;
    }

    if (!isDecimal(s)) return std::numeric_limits<double>::quiet_NaN();
    // Out-of-range input comes back as +-infinity or 0 with ok=false, which is the wanted result.
    bool ok = false;
    return QLocale::c().toDouble(s, &ok);
}

double ParametersManager::toNumber(const QVariant& value) {
    switch (value.typeId()) {
    case QMetaType::UnknownType:
        return std::numeric_limits<double>::quiet_NaN();
    case QMetaType::Nullptr:
        return 0.0;
    case QMetaType::Bool:
        return value.toBool() ? 1.0 : 0.0;
    case QMetaType::QString:
        return parseNumber(value.toString());
    case QMetaType::QByteArray:
        return parseNumber(QString::fromUtf8(value.toByteArray()));
    case QMetaType::QDateTime:
        return static_cast<double>(value.toDateTime().toMSecsSinceEpoch());
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        return value.toDouble();
    default:
        return std::numeric_limits<double>::quiet_NaN();
    }
}

void ParametersManager::resetForTests() {
    params().clear();
}
