#include "utilities/exceptions/UnexpectedValueException.h"

#include "utilities/TextForm.h"

QString UnexpectedValueException::compose(const QString& name, const QString& context, const QVariant& value,
                                          const QVariant& extra) {
    QString text = QStringLiteral("Value ") + name + QStringLiteral(" in context ") + context +
                   QStringLiteral(" cannot be ") + TextForm::of(value) + QLatin1Char('.');
    if (!TextForm::isNone(extra)) text += QLatin1Char(' ') + TextForm::of(extra);
    return text;
}

UnexpectedValueException::UnexpectedValueException(const QString& name, const QString& context,
                                                   const QVariant& value, const QVariant& extra, int id)
    : Exception(compose(name, context, value, extra), id) {}
