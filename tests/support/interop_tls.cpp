#include "interop_tls.h"

#include <QFile>

namespace interop {

TestCa::TestCa() = default;

QString TestCa::certPath(const QString& baseName) const {
    return dir_.path() + "/" + baseName + ".pem";
}
QString TestCa::keyPath(const QString& baseName) const {
    return dir_.path() + "/" + baseName + ".key";
}

bool TestCa::run(const QStringList& args) {
    const QString openssl = findProgram(QStringLiteral("openssl"));
    if (openssl.isEmpty()) {
        error_ = QStringLiteral("openssl is not installed");
        return false;
    }
    ChildProcess p(QStringLiteral("openssl"));
    if (!p.start(openssl, args, dir_.path()) || !p.waitForFinished(30000) || p.exitCode() != 0) {
        error_ =
            QStringLiteral("openssl %1: %2%3").arg(args.join(' '), p.error(), QString::fromUtf8(p.output()));
        return false;
    }
    return true;
}

bool TestCa::create() {
    if (!dir_.isValid()) {
        error_ = QStringLiteral("no temporary directory");
        return false;
    }
    // EC keys: quick to make, accepted by every TLS stack here.
    if (!run({"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
              "-keyout", dir_.path() + "/ca.key", "-out", caCertPath(), "-days", "2", "-subj",
              "/CN=Parlivo Interop Test CA", "-addext", "basicConstraints=critical,CA:TRUE", "-addext",
              "keyUsage=critical,keyCertSign,cRLSign"}))
        return false;
    return issue(QStringLiteral("server"), QStringLiteral("localhost"), true);
}

bool TestCa::issue(const QString& baseName, const QString& dnsName, bool withLoopbackNames) {
    const QString d = dir_.path();
    QFile ext(d + "/" + baseName + ".ext");
    if (!ext.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    QString san = "DNS:" + dnsName;
    if (withLoopbackNames) san += ",IP:127.0.0.1";
    ext.write(QStringLiteral("basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\n"
                             "extendedKeyUsage=serverAuth\nsubjectAltName=%1\n")
                  .arg(san)
                  .toUtf8());
    ext.close();
    if (!run({"req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout",
              keyPath(baseName), "-out", d + "/" + baseName + ".csr", "-subj", "/CN=" + dnsName}))
        return false;
    return run({"x509", "-req", "-in", d + "/" + baseName + ".csr", "-CA", caCertPath(), "-CAkey",
                d + "/ca.key", "-CAcreateserial", "-out", certPath(baseName), "-days", "2", "-extfile",
                ext.fileName()});
}

Stunnel::Stunnel() = default;
Stunnel::~Stunnel() {
    stop();
}

bool Stunnel::start(quint16 targetPort, QList<Service>& services) {
    error_.clear();
    const QString stunnel = findProgram(QStringLiteral("stunnel4")).isEmpty()
                                ? findProgram(QStringLiteral("stunnel"))
                                : findProgram(QStringLiteral("stunnel4"));
    if (stunnel.isEmpty() || !dir_.isValid()) {
        error_ = QStringLiteral("stunnel is not installed (scripts/setup-deps)");
        return false;
    }
    for (int attempt = 0; attempt < 3; ++attempt) {
        QString conf =
            QStringLiteral("foreground = yes\npid =\ndebug = 5\noutput = %1/stunnel.log\n").arg(dir_.path());
        for (int i = 0; i < services.size(); ++i) {
            services[i].port = freeLoopbackPort();
            conf +=
                QStringLiteral("[s%1]\naccept = 127.0.0.1:%2\nconnect = 127.0.0.1:%3\ncert = %4\nkey = %5\n")
                    .arg(i)
                    .arg(services[i].port)
                    .arg(targetPort)
                    .arg(services[i].certPath, services[i].keyPath);
        }
        QFile f(dir_.path() + "/stunnel.conf");
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
        f.write(conf.toUtf8());
        f.close();
        if (!process_.start(stunnel, {f.fileName()}, dir_.path())) {
            error_ = process_.error();
            return false;
        }
        bool all = true;
        for (const Service& s : services)
            all = all && waitForTcpPort(s.port, 10000, [this] { return process_.isRunning(); });
        if (all) return true;
        process_.stop();
    }
    error_ = QStringLiteral("stunnel did not listen: %1 %2").arg(QString::fromUtf8(process_.output()), log());
    return false;
}

QString Stunnel::log() const {
    QFile f(dir_.path() + "/stunnel.log");
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

} // namespace interop
