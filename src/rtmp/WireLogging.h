#pragma once
#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcWire)
Q_DECLARE_LOGGING_CATEGORY(lcTransport)
