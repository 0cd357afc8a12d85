#pragma once
// The meeting service as a child process for end-to-end tests: started from a JSON configuration in its
// own temporary directory, ready once it printed its ports, driven through its admin API, and stopped
// by process id when its owner goes away. Plus reading the JSON lines the project's tools print.

#include "interop_process.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QTemporaryDir>

namespace e2e {

inline constexpr char kAdminToken[] = "e2e-admin-token-5a0c61f2d4";

class ServiceChild {
public:
    ServiceChild();
    // Writes the configuration (its "%ADMIN%" and "%MEDIA%" stand for the admin token and the demo media
    // folder) and starts the service; false with the reason in error() when it did not become ready.
    bool start(const QString& serviceExe, QByteArray configJson, const QString& mediaDir);
    int port(const char* name) const { return ready_.value(QLatin1String(name)).toInt(); }
    QString dir() const { return dir_.path(); }
    QString error() const { return error_; }
    QByteArray output() const { return child_.output(); }
    qint64 pid() const { return child_.pid(); }
    void stop() { child_.stop(); }

    // Admin API calls; the answer's JSON object (empty when the call failed).
    QJsonObject adminGet(const QString& pathAndQuery);
    QJsonObject adminPost(const QString& path, const QJsonObject& body);
    QByteArray adminGetRaw(const QString& pathAndQuery);

private:
    QByteArray request(const QByteArray& method, const QString& pathAndQuery, const QByteArray& body);

    QTemporaryDir dir_;
    interop::ChildProcess child_;
    QJsonObject ready_;
    QString error_;
};

// Every line of `output` that is a JSON object.
QList<QJsonObject> jsonLines(const QByteArray& output);
// The last JSON line holding `key`, or an empty object.
QJsonObject lastLineWith(const QByteArray& output, const QString& key);

} // namespace e2e
