#include "utilities/TextForm.h"

#include <QLocale>
#include <QMetaObject>
#include <QObject>
#include <cmath>

namespace {

QString shortName(const char* qualified) {
    const QString name = QString::fromLatin1(qualified);
    const qsizetype sep = name.lastIndexOf(QLatin1String("::"));
    return sep < 0 ? name : name.mid(sep + 2);
}

} // namespace

QString TextForm::ofNumber(double d) {
    if (std::isnan(d)) return QStringLiteral("NaN");
    if (std::isinf(d)) return d > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");
    if (d == 0) return QStringLiteral("0");
    // The shortest digits that read back as d, and where the decimal point goes.
    const QString e = QString::number(std::fabs(d), 'e', QLocale::FloatingPointShortest);
    const qsizetype at = e.indexOf(QLatin1Char('e'));
    QString digits = e.left(at);
    digits.remove(QLatin1Char('.'));
    const int k = int(digits.size());
    const int n = e.mid(at + 1).toInt() + 1; // digits[0..n) stand before the point
    QString out;
    if (k <= n && n <= 21) {
        out = digits + QString(n - k, QLatin1Char('0'));
    } else if (0 < n && n <= 21) {
        out = digits.left(n) + QLatin1Char('.') + digits.mid(n);
    } else if (-6 < n && n <= 0) {
        out = QStringLiteral("0.") + QString(-n, QLatin1Char('0')) + digits;
    } else {
        out = digits.left(1);
        if (k > 1) out += QLatin1Char('.') + digits.mid(1);
        out += QString(n - 1 < 0 ? QStringLiteral("e-") : QStringLiteral("e+")) +
               QString::number(std::abs(n - 1));
    }
    return d < 0 ? QLatin1Char('-') + out : out;
}

bool TextForm::isNone(const QVariant& value) {
    if (!value.isValid()) return true;
    const QMetaType type = value.metaType();
    if (type.id() == QMetaType::Nullptr) return true;
    if (type.flags().testFlag(QMetaType::PointerToQObject)) return value.value<QObject*>() == nullptr;
    if (type.id() == QMetaType::VoidStar) return value.value<void*>() == nullptr;
    return false;
}

QString TextForm::ofClass(const QMetaObject& klass) {
    return QStringLiteral("[class ") + shortName(klass.className()) + QLatin1Char(']');
}

QString TextForm::of(const QVariant& value) {
    if (isNone(value)) return QStringLiteral("null");
    const QMetaType type = value.metaType();
    switch (type.id()) {
    case QMetaType::QString:
        return value.toString();
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QMetaType::Double:
    case QMetaType::Float:
        return ofNumber(value.toDouble());
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Short:
    case QMetaType::UShort:
        return value.toString();
    case QMetaType::QStringList:
        return value.toStringList().join(QLatin1Char(','));
    case QMetaType::QVariantList: {
        QStringList parts;
        for (const QVariant& item : value.toList())
            parts << (isNone(item) ? QString() : of(item));
        return parts.join(QLatin1Char(','));
    }
    case QMetaType::QVariantMap:
    case QMetaType::QVariantHash:
        return QStringLiteral("[object Object]");
    default:
        break;
    }
    if (type.flags().testFlag(QMetaType::PointerToQObject))
        return QStringLiteral("[object ") + shortName(value.value<QObject*>()->metaObject()->className()) +
               QLatin1Char(']');
    if (value.canConvert<QString>()) return value.toString();
    return QStringLiteral("[object ") + shortName(type.name()) + QLatin1Char(']');
}
