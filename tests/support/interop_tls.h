#pragma once
// A throw-away certificate authority made with the openssl command, and stunnel as a TLS front for a
// plain TCP server, so RTMPS runs against real, verified certificates without touching the system's trust.

#include "interop_process.h"

#include <QTemporaryDir>

namespace interop {

class TestCa {
public:
    TestCa();
    // Makes the CA and a server certificate for 127.0.0.1 / localhost; false with openssl's words in error().
    bool create();
    // Issues one more certificate from the CA for `dnsName` only (e.g. another host's name).
    bool issue(const QString& baseName, const QString& dnsName, bool withLoopbackNames = false);

    QString caCertPath() const { return dir_.path() + "/ca.pem"; }
    QString certPath(const QString& baseName = QStringLiteral("server")) const;
    QString keyPath(const QString& baseName = QStringLiteral("server")) const;
    QString dir() const { return dir_.path(); }
    QString error() const { return error_; }

private:
    bool run(const QStringList& args);
    QTemporaryDir dir_;
    QString error_;
};

// One stunnel server with one service per (certificate, key) pair, each on its own free loopback port,
// all forwarding to 127.0.0.1:`targetPort`.
class Stunnel {
public:
    struct Service {
        QString certPath;
        QString keyPath;
        quint16 port = 0; // filled by start()
    };
    Stunnel();
    ~Stunnel();
    bool start(quint16 targetPort, QList<Service>& services);
    void stop() { process_.stop(); }
    QString error() const { return error_; }
    QString log() const;

private:
    QTemporaryDir dir_;
    ChildProcess process_{QStringLiteral("stunnel")};
    QString error_;
};

} // namespace interop
