#include "WebLog.h"

#include <QJsonObject>

namespace service {

QJsonArray WebLog::toJson() const {
    QJsonArray out;
    for (const WebLogLine& l : lines_)
        out.append(QJsonObject{{QStringLiteral("received"), l.received.toString(Qt::ISODateWithMs)},
                               {QStringLiteral("email"), l.email},
                               {QStringLiteral("directory"), l.directory},
                               {QStringLiteral("event"), l.event},
                               {QStringLiteral("caller"), l.caller}});
    return out;
}

} // namespace service
