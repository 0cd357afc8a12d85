#include "utilities/exceptions/Exception.h"

#include "utilities/TextForm.h"

Exception::Exception(const QVariant& message, int id)
    : message_(TextForm::isNone(message) ? QString() : TextForm::of(message)), utf8_(message_.toUtf8()),
      id_(id) {}

Exception::~Exception() = default;
