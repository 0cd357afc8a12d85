#pragma once
// The service's web API: the meeting-settings lookup, account creation and the web log endpoint, on one
// HTTP server (HTTPS when the configuration names a certificate).

#include "AccountStore.h"
#include "ServiceConfig.h"
#include "WebLog.h"

#include <QObject>
#include <functional>
#include <memory>

class QHttpServer;
class QHttpServerRequest;

namespace service {

// Encodes a parameter value the way the client's query-string reader decodes it: ASCII letters, digits
// and "-_.~" as they are, other ASCII as %XX, everything else as %uXXXX per UTF-16 unit.
QString encodeParameterValue(const QString& value);

class WebApi : public QObject {
    Q_OBJECT
public:
    // Fills in what only the running media server knows (rtmpUrl, protocols, ports, connectionDelays)
    // for settings the configuration leaves out.
    using LiveSettings = std::function<QMap<QString, QString>(const MeetingConfig&)>;

    WebApi(const ServiceConfig& config, AccountStore& accounts, WebLog& log, LiveSettings live,
           QObject* parent = nullptr);
    ~WebApi() override;

    // Listens on the configured address; returns the port, 0 on failure with `error` set.
    quint16 listen(QString* error);
    quint16 port() const { return port_; }
    bool isTls() const { return config_.webTls.isSet(); }

    // The settings answer for a lookup ID, or nothing for an unknown ID.
    std::optional<QString> settingsFor(const QString& lookupId) const;
    // The answer to a CreateAccount form.
    QString createAccount(const QHash<QString, QString>& form);

private:
    const ServiceConfig& config_;
    AccountStore& accounts_;
    WebLog& log_;
    LiveSettings live_;
    std::unique_ptr<QHttpServer> http_;
    quint16 port_ = 0;
};

// Form fields of an application/x-www-form-urlencoded body ("+" is a space there).
QHash<QString, QString> parseFormBody(const QByteArray& body);

} // namespace service
