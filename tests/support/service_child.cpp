#include "service_child.h"

#include <QFile>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace e2e {

ServiceChild::ServiceChild() : child_(QStringLiteral("parlivo-service")) {}

bool ServiceChild::start(const QString& serviceExe, QByteArray configJson, const QString& mediaDir) {
    configJson.replace("%ADMIN%", kAdminToken);
    configJson.replace("%MEDIA%", mediaDir.toUtf8());
    QFile f(dir_.filePath(QStringLiteral("config.json")));
    if (!f.open(QIODevice::WriteOnly) || f.write(configJson) != configJson.size()) {
        error_ = QStringLiteral("cannot write the configuration");
        return false;
    }
    f.close();
    if (!child_.start(serviceExe, {QStringLiteral("--config"), f.fileName()}, dir_.path())) {
        error_ = child_.error();
        return false;
    }
    interop::waitUntil(
        [&] {
            for (const QJsonObject& line : jsonLines(child_.output()))
                if (line.value(QLatin1String("event")) == QLatin1String("ready")) {
                    ready_ = line;
                    return true;
                }
            return !child_.isRunning();
        },
        15000);
    if (ready_.value(QLatin1String("event")) != QLatin1String("ready")) {
        error_ = QStringLiteral("the service did not become ready: ") + QString::fromUtf8(child_.output());
        ready_ = {};
        return false;
    }
    return true;
}

QByteArray ServiceChild::request(const QByteArray& method, const QString& pathAndQuery,
                                 const QByteArray& body) {
    QNetworkAccessManager nam;
    QNetworkRequest req(QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(port("admin")).arg(pathAndQuery)));
    req.setRawHeader("Authorization", QByteArray("Bearer ") + kAdminToken);
    req.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
    req.setTransferTimeout(10000);
    QNetworkReply* reply = method == "POST" ? nam.post(req, body) : nam.get(req);
    interop::waitUntil([reply] { return reply->isFinished(); }, 12000);
    const QByteArray answer = reply->isFinished() ? reply->readAll() : QByteArray();
    reply->abort();
    delete reply;
    return answer;
}

QJsonObject ServiceChild::adminGet(const QString& pathAndQuery) {
    return QJsonDocument::fromJson(request("GET", pathAndQuery, {})).object();
}

QJsonObject ServiceChild::adminPost(const QString& path, const QJsonObject& body) {
    return QJsonDocument::fromJson(request("POST", path, QJsonDocument(body).toJson(QJsonDocument::Compact)))
        .object();
}

QByteArray ServiceChild::adminGetRaw(const QString& pathAndQuery) {
    return request("GET", pathAndQuery, {});
}

QList<QJsonObject> jsonLines(const QByteArray& output) {
    QList<QJsonObject> out;
    for (const QByteArray& line : output.split('\n')) {
        const QByteArray t = line.trimmed();
        if (!t.startsWith('{')) continue;
        QJsonParseError err;
        const QJsonDocument doc = QJsonDocument::fromJson(t, &err);
        if (err.error == QJsonParseError::NoError && doc.isObject()) out << doc.object();
    }
    return out;
}

QJsonObject lastLineWith(const QByteArray& output, const QString& key) {
    const QList<QJsonObject> lines = jsonLines(output);
    for (auto it = lines.crbegin(); it != lines.crend(); ++it)
        if (it->contains(key)) return *it;
    return {};
}

} // namespace e2e
