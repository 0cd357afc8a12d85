#include "WebApi.h"
#include "ServiceLogging.h"

#include <QFile>
#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponse>
#include <QRegularExpression>
#include <QSslCertificate>
#include <QSslKey>
#include <QTcpServer>
#include <QUrlQuery>

namespace service {

QString encodeParameterValue(const QString& value) {
    QString out;
    out.reserve(value.size());
    for (QChar c : value) {
        const ushort u = c.unicode();
        if ((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '-' ||
            u == '_' || u == '.' || u == '~')
            out += c;
        else if (u < 0x80)
            out += QStringLiteral("%%1").arg(u, 2, 16, QLatin1Char('0')).toUpper();
        else
            out += QStringLiteral("%u%1")
                       .arg(u, 4, 16, QLatin1Char('0'))
                       .toUpper()
                       .replace(QLatin1String("%U"), QLatin1String("%u"));
    }
    return out;
}

QHash<QString, QString> parseFormBody(const QByteArray& body) {
    QHash<QString, QString> fields;
    QByteArray b = body;
    b.replace('+', ' ');
    for (const QByteArray& item : b.split('&')) {
        if (item.isEmpty()) continue;
        const qsizetype eq = item.indexOf('=');
        const QByteArray k = eq < 0 ? item : item.left(eq);
        const QByteArray v = eq < 0 ? QByteArray() : item.mid(eq + 1);
        fields.insert(QString::fromUtf8(QByteArray::fromPercentEncoding(k)),
                      QString::fromUtf8(QByteArray::fromPercentEncoding(v)));
    }
    return fields;
}

WebApi::WebApi(const ServiceConfig& config, AccountStore& accounts, WebLog& log, LiveSettings live,
               QObject* parent)
    : QObject(parent), config_(config), accounts_(accounts), log_(log), live_(std::move(live)),
      http_(std::make_unique<QHttpServer>()) {
    http_->route(QStringLiteral("/api/parlivo/get_settings"), QHttpServerRequest::Method::Get,
                 [this](const QHttpServerRequest& req) {
                     const QString id = req.query().queryItemValue(QStringLiteral("id"), QUrl::FullyDecoded);
                     const auto answer = settingsFor(id);
                     qCInfo(lcWeb) << "settings lookup" << (answer ? "found" : "unknown");
                     return QHttpServerResponse("text/plain",
                                                answer ? answer->toUtf8()
                                                       : QByteArrayLiteral("Error: no meeting with this ID"));
                 });
    http_->route(
        QStringLiteral("/api/parlivo/externalsystem/index"), QHttpServerRequest::Method::Post,
        [this](const QHttpServerRequest& req) {
            if (req.query().queryItemValue(QStringLiteral("API")) != QLatin1String("CreateAccount"))
                return QHttpServerResponse("text/plain", QByteArrayLiteral("ERROR|Unknown API call."));
            if (req.body().size() > 16 * 1024)
                return QHttpServerResponse("text/plain", QByteArrayLiteral("ERROR|The form is too large."));
            return QHttpServerResponse("text/plain", createAccount(parseFormBody(req.body())).toUtf8());
        });
    http_->route(QStringLiteral("/meeting/log_state"), QHttpServerRequest::Method::Get,
                 [this](const QHttpServerRequest& req) {
                     const QUrlQuery q = req.query();
                     auto field = [&](const char* k) {
                         return q.queryItemValue(QString::fromLatin1(k), QUrl::FullyDecoded).left(8192);
                     };
                     log_.add({QDateTime::currentDateTimeUtc(), field("email"), field("directory"),
                               field("event"), field("caller")});
                     return QHttpServerResponse("text/plain", QByteArrayLiteral("OK"));
                 });
}

WebApi::~WebApi() = default;

quint16 WebApi::listen(QString* error) {
    if (config_.webTls.isSet()) {
        QFile certFile(config_.webTls.certificate), keyFile(config_.webTls.key);
        if (!certFile.open(QIODevice::ReadOnly) || !keyFile.open(QIODevice::ReadOnly)) {
            *error = QStringLiteral("web: cannot read the TLS certificate or key");
            return 0;
        }
        const QList<QSslCertificate> chain = QSslCertificate::fromData(certFile.readAll(), QSsl::Pem);
        const QSslKey key(keyFile.readAll(), QSsl::Rsa, QSsl::Pem);
        if (chain.isEmpty() || key.isNull()) {
            *error = QStringLiteral("web: the TLS certificate or key is not valid PEM");
            return 0;
        }
        http_->sslSetup(chain.first(), key);
    }
    port_ = http_->listen(config_.webAddress, quint16(std::max(0, config_.webPort)));
    if (port_ == 0)
        *error = QStringLiteral("web: cannot listen on %1:%2")
                     .arg(config_.webAddress.toString())
                     .arg(config_.webPort);
    return port_;
}

std::optional<QString> WebApi::settingsFor(const QString& lookupId) const {
    QString role;
    const MeetingConfig* m = config_.meetingByLookup(lookupId, &role);
    if (!m) return std::nullopt;
    QMap<QString, QString> values = live_ ? live_(*m) : QMap<QString, QString>();
    for (auto it = m->settings.begin(); it != m->settings.end(); ++it)
        values.insert(it.key(), it.value());
    values.insert(QStringLiteral("directory"), m->directory);
    values.insert(QStringLiteral("meetingMode"), role);
    values.insert(QStringLiteral("userPin"), m->userPin);
    // Only a host lookup hands out the moderator PIN.
    if (role == QLatin1String("host"))
        values.insert(QStringLiteral("moderatorPin"), m->moderatorPin);
    else
        values.remove(QStringLiteral("moderatorPin"));
    QStringList items;
    for (auto it = values.begin(); it != values.end(); ++it)
        items << it.key() + QLatin1Char('=') + encodeParameterValue(it.value());
    return items.join(QLatin1Char('&'));
}

QString WebApi::createAccount(const QHash<QString, QString>& form) {
    static const QRegularExpression email(
        QStringLiteral("^[A-Za-z0-9][A-Za-z0-9._-]*@([A-Za-z0-9][A-Za-z0-9._-]*\\.)+[A-Za-z]{2,4}$"));
    const QString first = form.value(QStringLiteral("FirstName")).trimmed();
    const QString last = form.value(QStringLiteral("LastName")).trimmed();
    const QString mail = form.value(QStringLiteral("Email")).trimmed();
    const QString user = form.value(QStringLiteral("Username")).trimmed();
    const QString password = form.value(QStringLiteral("Password"));
    if (first.isEmpty() || last.isEmpty())
        return QStringLiteral("ERROR|Please give your first and last name.");
    if (first.size() > 100 || last.size() > 100) return QStringLiteral("ERROR|The name is too long.");
    if (!email.match(mail).hasMatch()) return QStringLiteral("ERROR|Please give a valid e-mail address.");
    if (!user.isEmpty() && user.compare(mail, Qt::CaseInsensitive) != 0)
        return QStringLiteral("ERROR|The user name must be the e-mail address.");
    if (password.size() < 6) return QStringLiteral("ERROR|The password needs at least 6 characters.");
    if (password.size() > 256) return QStringLiteral("ERROR|The password is too long.");
    QString reason;
    if (!accounts_.create(first, last, mail, password, &reason)) {
        qCInfo(lcWeb) << "account refused:" << reason;
        return QStringLiteral("ERROR|") + reason;
    }
    qCInfo(lcWeb) << "account created";
    return QStringLiteral("OK|Your account has been created. Welcome, %1!").arg(first);
}

} // namespace service
