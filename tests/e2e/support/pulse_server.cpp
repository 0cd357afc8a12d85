#include "pulse_server.h"

#include "interop_process.h"

#include <QDir>
#include <QFile>
#include <csignal>

namespace e2e {

PulseServer::PulseServer() {
    socket_ = dir_.filePath(QStringLiteral("native"));
}

PulseServer::~PulseServer() {
    stop();
}

bool PulseServer::available() {
    return !interop::findProgram(QStringLiteral("pulseaudio")).isEmpty() &&
           !interop::findProgram(QStringLiteral("pactl")).isEmpty();
}

static QProcessEnvironment serverEnvironment(const QString& dir) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir + QStringLiteral("/runtime"));
    env.insert(QStringLiteral("HOME"), dir);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir + QStringLiteral("/config"));
    env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    env.remove(QStringLiteral("DISPLAY"));
    return env;
}

bool PulseServer::start() {
    if (!dir_.isValid()) {
        error_ = QStringLiteral("no temporary folder");
        return false;
    }
    QDir(dir_.path()).mkpath(QStringLiteral("runtime"));
    QFile::setPermissions(dir_.filePath(QStringLiteral("runtime")),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    process_ = std::make_unique<QProcess>();
    process_->setProcessEnvironment(serverEnvironment(dir_.path()));
    process_->setProcessChannelMode(QProcess::MergedChannels);
    process_->setStandardOutputFile(dir_.filePath(QStringLiteral("pulse.log")));
    // -n: no default script; every module this test needs is named here
    process_->start(
        interop::findProgram(QStringLiteral("pulseaudio")),
        {QStringLiteral("-n"), QStringLiteral("--daemonize=no"), QStringLiteral("--exit-idle-time=-1"),
         QStringLiteral("--use-pid-file=no"), QStringLiteral("--disable-shm=yes"),
         QStringLiteral("--log-target=stderr"), QStringLiteral("-L"),
         QStringLiteral("module-native-protocol-unix socket=%1 auth-anonymous=1").arg(socket_),
         QStringLiteral("-L"), QStringLiteral("module-null-sink sink_name=out rate=48000 channels=2")});
    if (!process_->waitForStarted(5000)) {
        error_ = QStringLiteral("pulseaudio did not start: ") + process_->errorString();
        return false;
    }
    const bool up = interop::waitUntil(
        [&] {
            if (process_->state() != QProcess::Running) return true;
            return QFile::exists(socket_) && pactl({QStringLiteral("info")}, nullptr, 2000);
        },
        10000);
    if (!up || process_->state() != QProcess::Running) {
        error_ = QStringLiteral("pulseaudio did not come up: ") + log();
        return false;
    }
    return true;
}

void PulseServer::stop() {
    if (!process_) return;
    if (process_->state() != QProcess::NotRunning) {
        ::kill(pid_t(process_->processId()), SIGTERM);
        if (!process_->waitForFinished(3000)) {
            process_->kill();
            process_->waitForFinished(2000);
        }
    }
    process_.reset();
}

qint64 PulseServer::pid() const {
    return process_ ? process_->processId() : 0;
}

QString PulseServer::log() const {
    QFile f(dir_.filePath(QStringLiteral("pulse.log")));
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

void PulseServer::apply() const {
    qputenv("PULSE_SERVER", serverAddress().toUtf8());
    qputenv("XDG_RUNTIME_DIR", dir_.filePath(QStringLiteral("runtime")).toUtf8());
}

bool PulseServer::pactl(const QStringList& args, QString* out, int timeoutMs) {
    QProcess p;
    QProcessEnvironment env = serverEnvironment(dir_.path());
    env.insert(QStringLiteral("PULSE_SERVER"), serverAddress());
    p.setProcessEnvironment(env);
    p.start(interop::findProgram(QStringLiteral("pactl")), args);
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished(1000);
        return false;
    }
    if (out) *out = QString::fromUtf8(p.readAllStandardOutput());
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

int PulseServer::loadModule(const QString& name, const QStringList& args) {
    QString out;
    if (!pactl(QStringList{QStringLiteral("load-module"), name} + args, &out)) return -1;
    bool ok = false;
    const int index = out.trimmed().toInt(&ok);
    return ok ? index : -1;
}

bool PulseServer::unloadModule(int index) {
    return pactl({QStringLiteral("unload-module"), QString::number(index)});
}

QStringList PulseServer::sources() {
    QStringList names;
    QString out;
    pactl({QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("sources")}, &out);
    for (const QString& line : out.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QStringList f = line.split(QLatin1Char('\t'));
        if (f.size() > 1) names << f.at(1);
    }
    return names;
}

} // namespace e2e
