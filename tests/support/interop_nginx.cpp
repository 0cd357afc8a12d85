#include "interop_nginx.h"

#include <QFile>
#include <QFileInfo>

namespace interop {

NginxRtmp::NginxRtmp(QString extraApplicationLines) : extra_(std::move(extraApplicationLines)) {}

NginxRtmp::~NginxRtmp() {
    stop();
}

QString NginxRtmp::modulePath() {
    // Where Debian's libnginx-mod-rtmp puts the module.
    const QString path = QStringLiteral("/usr/lib/nginx/modules/ngx_rtmp_module.so");
    return QFileInfo::exists(path) ? path : QString();
}

bool NginxRtmp::start() {
    error_.clear();
    if (!dir_.isValid()) {
        error_ = QStringLiteral("nginx: no temporary directory");
        return false;
    }
    const QString nginx = findProgram(QStringLiteral("nginx"));
    const QString module = modulePath();
    if (nginx.isEmpty() || module.isEmpty()) {
        error_ = QStringLiteral("nginx or its RTMP module is not installed (scripts/setup-deps)");
        return false;
    }
    const QString d = dir_.path();
    // A port picked a moment ago may be taken by the time nginx binds it: try a few.
    for (int attempt = 0; attempt < 3; ++attempt) {
        port_ = freeLoopbackPort();
        QFile conf(d + "/nginx.conf");
        if (!conf.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            error_ = QStringLiteral("nginx: cannot write config");
            return false;
        }
        const QString text = QStringLiteral("load_module %1;\n"
                                            "daemon off;\n"
                                            "master_process off;\n"
                                            "pid %2/nginx.pid;\n"
                                            "error_log %2/error.log %5;\n"
                                            "events { worker_connections %6; }\n"
                                            "rtmp {\n"
                                            "  server {\n"
                                            "    listen 127.0.0.1:%3;\n"
                                            "    application live {\n"
                                            "      live on;\n"
                                            "      publish_notify on;\n"
                                            "      %4\n"
                                            "    }\n"
                                            "  }\n"
                                            "}\n")
                                 .arg(module, d)
                                 .arg(port_)
                                 .arg(extra_, logLevel_)
                                 .arg(workerConnections_);
        conf.write(text.toUtf8());
        conf.close();
        if (!process_.start(nginx, {"-p", d, "-e", d + "/error.log", "-c", d + "/nginx.conf"}, d)) {
            error_ = process_.error();
            return false;
        }
        if (waitForTcpPort(port_, 10000, [this] { return process_.isRunning(); })) return true;
        process_.stop();
    }
    error_ = QStringLiteral("nginx did not accept connections: %1 %2")
                 .arg(QString::fromUtf8(process_.output()), errorLog().right(2000));
    return false;
}

void NginxRtmp::stop() {
    process_.stop();
}

QString NginxRtmp::liveUrl() const {
    return QStringLiteral("rtmp://127.0.0.1:%1/live").arg(port_);
}

QString NginxRtmp::streamUrl(const QString& name) const {
    return liveUrl() + "/" + name;
}

QString NginxRtmp::errorLog() const {
    QFile f(dir_.path() + "/error.log");
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(f.readAll());
}

} // namespace interop
