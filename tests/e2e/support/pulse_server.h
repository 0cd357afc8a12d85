#pragma once
// A private PulseAudio sound server for one test: its own runtime folder and socket, no configuration
// files read, a null sink "out" (its monitor "out.monitor" is what was played), stopped by process id.
// Clients reach it through PULSE_SERVER, which apply() sets for this process and its children.

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

namespace e2e {

class PulseServer {
public:
    PulseServer();
    ~PulseServer();
    PulseServer(const PulseServer&) = delete;
    PulseServer& operator=(const PulseServer&) = delete;

    static bool available(); // pulseaudio and pactl are installed

    // Starts the server with the null sink; false with the reason in error().
    bool start();
    void stop();
    qint64 pid() const;
    QString serverAddress() const { return QStringLiteral("unix:") + socket_; }
    QString dir() const { return dir_.path(); }
    QString error() const { return error_; }
    QString log() const;
    // Sets PULSE_SERVER (and a private XDG_RUNTIME_DIR) in this process's environment.
    void apply() const;

    // pactl against this server; true when it succeeded, with its standard output in `out`.
    bool pactl(const QStringList& args, QString* out = nullptr, int timeoutMs = 10000);
    // Loads a module; its index, or -1.
    int loadModule(const QString& name, const QStringList& args);
    bool unloadModule(int index);
    QStringList sources();

private:
    QTemporaryDir dir_;
    QString socket_;
    QString error_;
    std::unique_ptr<QProcess> process_;
};

} // namespace e2e
