#pragma once
// Child processes for interop tests: every peer runs from a generated config inside a temporary
// directory, on a loopback port, and is stopped when its owner goes away, whatever the test's outcome.

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

namespace interop {

// A port on 127.0.0.1 that nothing listened on a moment ago (the kernel picked it for a bound socket).
quint16 freeLoopbackPort();

// Tries TCP connects to 127.0.0.1:`port` until one succeeds or `timeoutMs` passes; gives up early when
// `alive` (if set) says the server process has gone.
bool waitForTcpPort(quint16 port, int timeoutMs, const std::function<bool()>& alive = {});

// Runs the event loop until `done` holds or `timeoutMs` passes; true when it held.
bool waitUntil(const std::function<bool()>& done, int timeoutMs);

// The full path of an installed program, or an empty string.
QString findProgram(const QString& name);

// One child process with its output merged and kept. Stopped (SIGTERM, then SIGKILL after a bound)
// on stop() and in the destructor.
class ChildProcess {
public:
    explicit ChildProcess(QString name);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Starts `program` with `args` in `workDir`; false with the reason in error() when it cannot start.
    bool start(const QString& program, const QStringList& args, const QString& workDir = {});
    bool isRunning() const;
    // Waits for the process to end by itself; false when it still runs after `timeoutMs`.
    bool waitForFinished(int timeoutMs);
    // Asks the process to end, then kills it when it has not ended after `graceMs`.
    void stop(int graceMs = 3000);
    // Writes to the process's standard input (ffmpeg takes "q" to end cleanly).
    void write(const QByteArray& bytes);

    int exitCode() const;
    bool crashed() const;
    QByteArray output() const; // standard output and error, everything so far
    QString error() const { return error_; }
    QString name() const { return name_; }
    qint64 pid() const;

private:
    QString name_;
    QString error_;
    std::unique_ptr<QProcess> process_;
    mutable QByteArray output_;
};

} // namespace interop
