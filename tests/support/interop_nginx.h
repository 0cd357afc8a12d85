#pragma once
// nginx with the RTMP module, as an independent RTMP server: one "live" application with publish
// notifications, listening on a free loopback port, config, logs and pid file in a temporary directory.

#include "interop_process.h"

#include <QTemporaryDir>

namespace interop {

class NginxRtmp {
public:
    // `extraApplicationLines` go inside `application live { ... }` (for example "wait_key on;").
    explicit NginxRtmp(QString extraApplicationLines = {});
    ~NginxRtmp();

    // Before start(): connections the one process takes (the listener counts), and the error log's
    // level (a benchmark does not want a log line per connection in what it measures).
    void setWorkerConnections(int n) { workerConnections_ = n; }
    void setLogLevel(const QString& level) { logLevel_ = level; }

    // Writes the config and starts nginx, waiting (bounded) until it accepts connections.
    bool start();
    void stop();
    bool isRunning() const { return process_.isRunning(); }
    // The one nginx process (master_process off), 0 when it does not run.
    qint64 pid() const { return process_.pid(); }

    quint16 port() const { return port_; }
    // rtmp://127.0.0.1:PORT/live
    QString liveUrl() const;
    // rtmp://127.0.0.1:PORT/live/NAME
    QString streamUrl(const QString& name) const;
    // Why start() failed, with the end of nginx's own error log.
    QString error() const { return error_; }
    QString errorLog() const;
    QString dir() const { return dir_.path(); }

    static QString modulePath();

private:
    QTemporaryDir dir_;
    QString extra_;
    ChildProcess process_{QStringLiteral("nginx")};
    quint16 port_ = 0;
    int workerConnections_ = 256;
    QString logLevel_ = QStringLiteral("info");
    QString error_;
};

} // namespace interop
