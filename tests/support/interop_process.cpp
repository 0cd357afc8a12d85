#include "interop_process.h"

#include <algorithm>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QHostAddress>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

namespace interop {

quint16 freeLoopbackPort() {
    QTcpServer server;
    if (!server.listen(QHostAddress::LocalHost, 0)) return 0;
    return server.serverPort();
}

bool waitUntil(const std::function<bool()>& done, int timeoutMs) {
    return QTest::qWaitFor(done, timeoutMs);
}

bool waitForTcpPort(quint16 port, int timeoutMs, const std::function<bool()>& alive) {
    QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        if (alive && !alive()) return false;
        QTcpSocket socket;
        bool finished = false;
        bool connected = false;
        QObject::connect(&socket, &QTcpSocket::connected, [&] { connected = finished = true; });
        QObject::connect(&socket, &QTcpSocket::errorOccurred, [&] { finished = true; });
        socket.connectToHost(QHostAddress::LocalHost, port);
        (void)QTest::qWaitFor([&] { return finished; }, int(qMax<qint64>(1, deadline.remainingTime())));
        if (connected) {
            socket.abort();
            return true;
        }
        socket.abort();
        // A refused connect comes back at once; before the next try, run the loop a little (no longer
        // than the deadline) and stop at once if the child has died meanwhile.
        (void)QTest::qWaitFor([&] { return alive && !alive(); },
                              int(std::clamp<qint64>(deadline.remainingTime(), 0, 20)));
    }
    return false;
}

QString findProgram(const QString& name) {
    QString path = QStandardPaths::findExecutable(name);
    if (path.isEmpty())
        path = QStandardPaths::findExecutable(name, {"/usr/sbin", "/sbin", "/usr/bin", "/bin"});
    return path;
}

ChildProcess::ChildProcess(QString name) : name_(std::move(name)) {}

ChildProcess::~ChildProcess() {
    stop(2000);
}

bool ChildProcess::start(const QString& program, const QStringList& args, const QString& workDir) {
    stop();
    output_.clear();
    error_.clear();
    process_ = std::make_unique<QProcess>();
    process_->setProcessChannelMode(QProcess::MergedChannels);
    if (!workDir.isEmpty()) process_->setWorkingDirectory(workDir);
    process_->start(program, args);
    if (!process_->waitForStarted(10000)) {
        error_ = QStringLiteral("%1: cannot start %2: %3").arg(name_, program, process_->errorString());
        process_.reset();
        return false;
    }
    return true;
}

bool ChildProcess::isRunning() const {
    return process_ && process_->state() != QProcess::NotRunning;
}

bool ChildProcess::waitForFinished(int timeoutMs) {
    if (!process_) return true;
    return QTest::qWaitFor([this] { return process_->state() == QProcess::NotRunning; }, timeoutMs);
}

void ChildProcess::stop(int graceMs) {
    if (!process_) return;
    if (process_->state() != QProcess::NotRunning) {
        process_->terminate();
        if (!process_->waitForFinished(graceMs)) {
            process_->kill();
            process_->waitForFinished(5000);
        }
    }
    output_ += process_->readAll();
}

void ChildProcess::write(const QByteArray& bytes) {
    if (isRunning()) process_->write(bytes);
}

int ChildProcess::exitCode() const {
    return process_ ? process_->exitCode() : -1;
}

bool ChildProcess::crashed() const {
    return process_ && process_->exitStatus() == QProcess::CrashExit;
}

QByteArray ChildProcess::output() const {
    if (process_) output_ += process_->readAll();
    return output_;
}

qint64 ChildProcess::pid() const {
    return process_ ? process_->processId() : 0;
}

} // namespace interop
