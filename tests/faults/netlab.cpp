#include "netlab.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>
#include <QUrlQuery>

#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>

namespace faults {

bool waitUntil(const std::function<bool()>& done, int timeoutMs) {
    return QTest::qWaitFor(done, timeoutMs);
}

CommandResult run(const QString& program, const QStringList& args, int timeoutMs) {
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    CommandResult r;
    if (!p.waitForStarted(timeoutMs)) {
        r.output = QStringLiteral("cannot start %1: %2").arg(program, p.errorString()).toUtf8();
        return r;
    }
    p.closeWriteChannel();
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished(2000);
        r.output = p.readAll() + "\n(timed out)";
        return r;
    }
    r.output = p.readAll();
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return r;
}

bool longRun() {
    return qEnvironmentVariable("PARLIVO_FAULTS_LONG") == QLatin1String("1");
}

// ---- NodeProcess ----

NodeProcess::NodeProcess(QString name, const QElapsedTimer& clock) : name_(std::move(name)), clock_(clock) {}

NodeProcess::~NodeProcess() {
    stop(2000);
}

bool NodeProcess::start(const QString& netns, const QString& program, const QStringList& args,
                        const QString& workDir) {
    process_ = std::make_unique<QProcess>();
    process_->setProcessChannelMode(QProcess::MergedChannels);
    if (!workDir.isEmpty()) process_->setWorkingDirectory(workDir);
    QObject::connect(process_.get(), &QProcess::readyRead, [this] { readAvailable(); });
    // A test that is killed (a CTest timeout) takes its helpers with it.
    process_->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
    // `ip netns exec` enters the namespace and then executes the program itself: the pid is the program's.
    QStringList all{QStringLiteral("netns"), QStringLiteral("exec"), netns, program};
    all << args;
    startedAtMs_ = clock_.elapsed();
    process_->start(QStringLiteral("ip"), all);
    if (!process_->waitForStarted(5000)) return false;
    pid_ = process_->processId();
    return true;
}

bool NodeProcess::isRunning() const {
    return process_ && process_->state() != QProcess::NotRunning;
}

void NodeProcess::readAvailable() {
    partial_ += process_->readAll();
    qsizetype nl;
    while ((nl = partial_.indexOf('\n')) >= 0) {
        const QByteArray line = partial_.left(nl);
        partial_.remove(0, nl + 1);
        if (text_.size() < 8 * 1024 * 1024) text_ += line + '\n';
        if (!line.startsWith('{')) continue;
        const QJsonObject o = QJsonDocument::fromJson(line).object();
        if (!o.isEmpty()) lines_.append({clock_.elapsed(), o});
    }
}

void NodeProcess::stop(int graceMs) {
    if (!isRunning()) return;
    ::kill(pid_t(pid_), SIGTERM);
    if (!process_->waitForFinished(graceMs)) {
        ::kill(pid_t(pid_), SIGKILL);
        process_->waitForFinished(2000);
    }
    readAvailable();
}

void NodeProcess::kill() {
    if (!isRunning()) return;
    ::kill(pid_t(pid_), SIGKILL);
    process_->waitForFinished(2000);
    readAvailable();
}

bool NodeProcess::waitForFinished(int timeoutMs) {
    if (!process_) return true;
    const bool done = waitUntil([this] { return !isRunning(); }, timeoutMs);
    readAvailable();
    return done;
}

QList<NodeProcess::Line> NodeProcess::events(const QString& suffix, qint64 afterMs) const {
    QList<Line> out;
    for (const Line& l : lines_)
        if (l.atMs >= afterMs && l.json.value(QStringLiteral("event")).toString().endsWith(suffix)) out << l;
    return out;
}

qint64 NodeProcess::waitEvent(const QString& suffix, int timeoutMs, qint64 afterMs, int n) {
    qint64 at = -1;
    waitUntil(
        [&] {
            const QList<Line> found = events(suffix, afterMs);
            if (found.size() >= n) at = found.at(n - 1).atMs;
            return at >= 0 || !isRunning();
        },
        timeoutMs);
    return at;
}

// ---- NetLab ----

NetLab::NetLab() {
    clock_.start();
    const qint64 pid = QCoreApplication::applicationPid();
    prefix_ = QStringLiteral("pf%1").arg(pid);
    // a /24 of 10.0.0.0/8 from the pid, so that labs of tests running at the same time never meet
    subnet_ = QStringLiteral("10.%1.%2").arg(100 + (pid / 256) % 150).arg(pid % 256);
}

NetLab::~NetLab() {
    wirefilter_.reset();
    switchAttendee_.reset();
    switchService_.reset();
    // Deleting a namespace deletes the links in it, and with a veth its peer in the bridge's namespace.
    for (auto it = namespaces_.crbegin(); it != namespaces_.crend(); ++it)
        run(QStringLiteral("ip"), {QStringLiteral("netns"), QStringLiteral("delete"), *it});
}

QString NetLab::unavailableReason(Link link) {
    QStringList tools{QStringLiteral("ip"), QStringLiteral("nft"), QStringLiteral("curl")};
    if (link == Link::Wire) tools << QStringLiteral("vde_switch") << QStringLiteral("wirefilter");
    for (const QString& t : tools)
        if (QStandardPaths::findExecutable(t).isEmpty() &&
            QStandardPaths::findExecutable(t, {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")})
                .isEmpty())
            return QStringLiteral("%1 is not installed (scripts/setup-deps installs it)").arg(t);
    const QString probe = QStringLiteral("pfprobe%1").arg(QCoreApplication::applicationPid());
    const CommandResult add =
        run(QStringLiteral("ip"), {QStringLiteral("netns"), QStringLiteral("add"), probe});
    if (!add.ok())
        return QStringLiteral(
                   "network namespaces cannot be made here (ip netns add: %1); these tests need root "
                   "or CAP_SYS_ADMIN")
            .arg(QString::fromUtf8(add.output.trimmed()));
    const CommandResult nft =
        run(QStringLiteral("ip"), {QStringLiteral("netns"), QStringLiteral("exec"), probe,
                                   QStringLiteral("nft"), QStringLiteral("list"), QStringLiteral("ruleset")});
    run(QStringLiteral("ip"), {QStringLiteral("netns"), QStringLiteral("delete"), probe});
    if (!nft.ok())
        return QStringLiteral("nftables cannot be used in a namespace here: %1")
            .arg(QString::fromUtf8(nft.output.trimmed()));
    if (link == Link::Wire && !QFileInfo::exists(QStringLiteral("/dev/net/tun")))
        return QStringLiteral("/dev/net/tun is missing: vde_switch cannot make its tap");
    return {};
}

void NetLab::removeStaleNamespaces() {
    const CommandResult list = run(QStringLiteral("ip"), {QStringLiteral("netns"), QStringLiteral("list")});
    static const QRegularExpression name(QStringLiteral("^pf(\\d+)(s|br|a\\d+)$"));
    for (const QByteArray& line : list.output.split('\n')) {
        const QString ns = QString::fromUtf8(line).section(QLatin1Char(' '), 0, 0);
        const QRegularExpressionMatch m = name.match(ns);
        if (!m.hasMatch()) continue;
        if (QFileInfo::exists(QStringLiteral("/proc/%1").arg(m.captured(1)))) continue; // its test still runs
        run(QStringLiteral("ip"), {QStringLiteral("netns"), QStringLiteral("delete"), ns});
    }
}

bool NetLab::sh(const QString& program, const QStringList& args, QString* error) {
    const CommandResult r = run(program, args);
    if (r.ok()) return true;
    if (error)
        *error = QStringLiteral("%1 %2: %3")
                     .arg(program, args.join(QLatin1Char(' ')), QString::fromUtf8(r.output.trimmed()));
    return false;
}

bool NetLab::ipns(const QString& ns, const QStringList& args, QString* error) {
    QStringList all{QStringLiteral("-n"), ns};
    all << args;
    return sh(QStringLiteral("ip"), all, error);
}

bool NetLab::build(int attendeeNamespaces, QString* error, Link link, const QString& wireDelay) {
    removeStaleNamespaces();
    if (!tmp_.isValid()) {
        *error = QStringLiteral("no temporary directory");
        return false;
    }
    attendees_ = attendeeNamespaces;
    link_ = link;
    auto addNs = [&](const QString& ns) {
        if (!sh(QStringLiteral("ip"), {QStringLiteral("netns"), QStringLiteral("add"), ns}, error))
            return false;
        namespaces_ << ns;
        return ipns(
            ns, {QStringLiteral("link"), QStringLiteral("set"), QStringLiteral("lo"), QStringLiteral("up")},
            error);
    };
    QStringList ends{serviceNs()};
    QStringList addresses{serviceAddress()};
    for (int i = 0; i < attendeeNamespaces; ++i) {
        ends << attendeeNs(i);
        addresses << attendeeAddress(i);
    }
    for (const QString& ns : ends)
        if (!addNs(ns)) return false;

    if (link == Link::Bridge) {
        const QString br = prefix_ + QStringLiteral("br");
        if (!addNs(br)) return false;
        if (!ipns(br, {"link", "add", "br0", "type", "bridge"}, error) ||
            !ipns(br, {"link", "set", "br0", "up"}, error))
            return false;
        for (int i = 0; i < ends.size(); ++i) {
            const QString port = QStringLiteral("p%1").arg(i);
            if (!ipns(br, {"link", "add", port, "type", "veth", "peer", "name", "eth0", "netns", ends[i]},
                      error) ||
                !ipns(br, {"link", "set", port, "master", "br0"}, error) ||
                !ipns(br, {"link", "set", port, "up"}, error) ||
                !ipns(ends[i], {"addr", "add", addresses[i] + "/24", "dev", "eth0"}, error) ||
                !ipns(ends[i], {"link", "set", "eth0", "up"}, error))
                return false;
        }
    } else {
        if (attendeeNamespaces != 1) {
            *error = QStringLiteral("a wire joins the service and exactly one attendee namespace");
            return false;
        }
        // A vde switch in each namespace, each with a tap there; the wirefilter joins the two switches.
        auto startSwitch = [&](std::unique_ptr<NodeProcess>& sw, const QString& ns, const QString& address) {
            const QString sock = tmp_.filePath(ns + QStringLiteral(".sw"));
            sw = std::make_unique<NodeProcess>(QStringLiteral("vde_switch ") + ns, clock_);
            if (!sw->start(ns, QStringLiteral("vde_switch"), {"-tap", "tap0", "-s", sock})) {
                *error = QStringLiteral("vde_switch does not start");
                return false;
            }
            if (!waitUntil(
                    [&] {
                        return QFileInfo::exists(sock + "/ctl") &&
                               run("ip", {"-n", ns, "link", "show", "tap0"}).ok();
                    },
                    5000)) {
                *error =
                    QStringLiteral("vde_switch made no tap in %1: %2").arg(ns, QString::fromUtf8(sw->log()));
                return false;
            }
            return ipns(ns, {"addr", "add", address + "/24", "dev", "tap0"}, error) &&
                   ipns(ns, {"link", "set", "tap0", "up"}, error);
        };
        if (!startSwitch(switchService_, serviceNs(), serviceAddress()) ||
            !startSwitch(switchAttendee_, attendeeNs(0), attendeeAddress(0)))
            return false;
        if (!setWireDelay(wireDelay, error)) return false;
    }
    return applyRules({}, error);
}

bool NetLab::setWireDelay(const QString& delay, QString* error) {
    if (link_ != Link::Wire) {
        if (error) *error = QStringLiteral("the lab has no wire");
        return false;
    }
    wirefilter_.reset();
    wirefilter_ = std::make_unique<NodeProcess>(QStringLiteral("wirefilter"), clock_);
    QStringList args{QStringLiteral("-v"),
                     tmp_.filePath(serviceNs() + ".sw") + ":" + tmp_.filePath(attendeeNs(0) + ".sw")};
    if (!delay.isEmpty()) args << QStringLiteral("-d") << delay;
    // the wirefilter lives in the service's namespace only because NodeProcess starts programs in one
    if (!wirefilter_->start(serviceNs(), QStringLiteral("wirefilter"), args)) {
        if (error) *error = QStringLiteral("wirefilter does not start");
        return false;
    }
    // The path is up once an attendee-side TCP connect reaches the service's address (refused is fine:
    // the answer came back through the wire).
    const bool up = waitUntil(
        [&] {
            const CommandResult r =
                run("ip", {"netns", "exec", attendeeNs(0), "curl", "-s", "-m", "2", "-o", "/dev/null",
                           QStringLiteral("http://%1:1/").arg(serviceAddress())});
            return r.exitCode == 7; // connection refused: the RST came back
        },
        10000);
    if (!up && error)
        *error = QStringLiteral("the wire carries nothing: %1").arg(QString::fromUtf8(wirefilter_->log()));
    return up;
}

bool NetLab::applyRules(const QString& body, QString* error) {
    // One table in the service's namespace, replaced as a whole, so that faults never pile up.
    QString attendees;
    for (int i = 0; i < attendees_; ++i)
        attendees += (i ? QStringLiteral(", ") : QString()) + attendeeAddress(i);
    QString script =
        QStringLiteral("table inet faults\ndelete table inet faults\n"
                       "table inet faults {\n  set attendees { type ipv4_addr; elements = { %1 } }\n%2}\n")
            .arg(attendees, body);
    const QString path = tmp_.filePath(QStringLiteral("faults.nft"));
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        if (error) *error = QStringLiteral("cannot write %1").arg(path);
        return false;
    }
    f.write(script.toUtf8());
    f.close();
    return sh(QStringLiteral("ip"), {"netns", "exec", serviceNs(), "nft", "-f", path}, error);
}

bool NetLab::setPartition(Drop drop, QString* error) {
    // The attendees' connection attempts (SYNs) are counted apart, before the drop that catches them.
    const QString in =
        QStringLiteral("  chain in { type filter hook input priority 0; policy accept;\n"
                       "    ip saddr @attendees tcp flags & (syn | ack) == syn counter name attempts drop\n"
                       "    ip saddr @attendees drop\n  }\n");
    const QString out = QStringLiteral("  chain out { type filter hook output priority 0; policy accept;\n"
                                       "    ip daddr @attendees drop\n  }\n");
    const QString counter = QStringLiteral("  counter attempts { }\n");
    switch (drop) {
    case Drop::None:
        return applyRules({}, error);
    case Drop::BothWays:
        return applyRules(counter + in + out, error);
    case Drop::ServerToClient: {
        // The service hears everything and answers nothing; SYNs are only counted, not dropped.
        const QString inCount = QStringLiteral(
            "  chain in { type filter hook input priority 0; policy accept;\n"
            "    ip saddr @attendees tcp flags & (syn | ack) == syn counter name attempts\n  }\n");
        return applyRules(counter + inCount + out, error);
    }
    }
    return false;
}

bool NetLab::setLoss(int percent, QString* error) {
    if (percent <= 0) return applyRules({}, error);
    // What passes and what is dropped are counted, so a test can show the loss it asked for was real.
    const QString rules =
        QStringLiteral("  counter seen { }\n  counter lost { }\n"
                       "  chain in { type filter hook input priority 0; policy accept;\n"
                       "    ip saddr @attendees counter name seen\n"
                       "    ip saddr @attendees numgen random mod 100 < %1 counter name lost drop\n  }\n"
                       "  chain out { type filter hook output priority 0; policy accept;\n"
                       "    ip daddr @attendees counter name seen\n"
                       "    ip daddr @attendees numgen random mod 100 < %1 counter name lost drop\n  }\n")
            .arg(percent);
    return applyRules(rules, error);
}

bool NetLab::clearFaults(QString* error) {
    return applyRules({}, error);
}

qint64 NetLab::counterPackets(const QString& name) const {
    const CommandResult r =
        run("ip", {"netns", "exec", serviceNs(), "nft", "list", "counter", "inet", "faults", name});
    static const QRegularExpression packets(QStringLiteral("packets (\\d+)"));
    const QRegularExpressionMatch m = packets.match(QString::fromUtf8(r.output));
    return m.hasMatch() ? m.captured(1).toLongLong() : -1;
}

// ---- LabService ----

LabService::LabService(NetLab& lab, int pingIntervalMs) : lab_(lab), pingIntervalMs_(pingIntervalMs) {}

QString LabService::webApiUrl() const {
    return QStringLiteral("http://%1:%2").arg(lab_.serviceAddress()).arg(kWebPort);
}

bool LabService::start(QString* error) {
    if (configPath_.isEmpty()) {
        const QString json = QStringLiteral(R"({
          "media": {"address": "0.0.0.0", "hostName": "%1", "rtmpPort": %2, "rtmptPort": %3, "pingIntervalMs": %4},
          "web": {"address": "%1", "port": %5},
          "admin": {"address": "127.0.0.1", "port": %6, "token": "%7"},
          "meetings": [{"directory": "%8", "lookups": [{"id": "%9"}], "moderatorPin": "fault-mpin-27",
                        "capacity": 1000,
                        "presenter": {"flv": "%10/screen-h264.flv", "autoStart": true},
                        "settings": {"chatEnabled": true, "participantListVisible": true}}]
        })")
                                 .arg(lab_.serviceAddress())
                                 .arg(kRtmpPort)
                                 .arg(kRtmptPort)
                                 .arg(pingIntervalMs_)
                                 .arg(kWebPort)
                                 .arg(kAdminPort)
                                 .arg(QStringLiteral("faults-admin-token-0123456789"))
                                 .arg(QLatin1String(kDirectory))
                                 .arg(QLatin1String(kMeetingId))
                                 .arg(QStringLiteral(PARLIVO_DEMO_MEDIA_DIR));
        configPath_ = QDir(lab_.dir()).filePath(QStringLiteral("service.json"));
        QFile f(configPath_);
        if (!f.open(QIODevice::WriteOnly)) {
            *error = QStringLiteral("cannot write %1").arg(configPath_);
            return false;
        }
        f.write(json.toUtf8());
    }
    process_ = std::make_unique<NodeProcess>(QStringLiteral("parlivo-service"), lab_.clock());
    if (!process_->start(lab_.serviceNs(), QStringLiteral(PARLIVO_SERVICE_EXE),
                         {QStringLiteral("--config"), configPath_}, lab_.dir())) {
        *error = QStringLiteral("parlivo-service does not start");
        return false;
    }
    if (process_->waitEvent(QStringLiteral("ready"), 10000) < 0) {
        *error = QStringLiteral("parlivo-service is not ready: %1").arg(QString::fromUtf8(process_->log()));
        return false;
    }
    return true;
}

QJsonObject LabService::admin(const QString& method, const QString& path, const QJsonObject& body) const {
    QStringList args{"netns",
                     "exec",
                     lab_.serviceNs(),
                     "curl",
                     "-s",
                     "-m",
                     "5",
                     "-X",
                     method,
                     "-H",
                     "Authorization: Bearer faults-admin-token-0123456789"};
    if (!body.isEmpty())
        args << "-H"
             << "Content-Type: application/json"
             << "--data-binary" << QString::fromUtf8(QJsonDocument(body).toJson(QJsonDocument::Compact));
    args << QStringLiteral("http://127.0.0.1:%1%2").arg(kAdminPort).arg(path);
    return QJsonDocument::fromJson(run(QStringLiteral("ip"), args).output).object();
}

bool LabService::postChat(const QString& content) const {
    return admin(
               QStringLiteral("POST"), QStringLiteral("/admin/chat"),
               {{QStringLiteral("meeting"), QLatin1String(kDirectory)}, {QStringLiteral("content"), content}})
        .value(QStringLiteral("ok"))
        .toBool();
}

QString LabService::clientIdOf(const QString& name) const {
    const QJsonObject o = admin(QStringLiteral("GET"),
                                QStringLiteral("/admin/clients?meeting=%1").arg(QLatin1String(kDirectory)));
    for (const QJsonValue& c : o.value(QStringLiteral("clients")).toArray())
        if (c.toObject().value(QStringLiteral("name")).toString() == name)
            return c.toObject().value(QStringLiteral("clientId")).toString();
    return {};
}

std::unique_ptr<NodeProcess> startAttendee(NetLab& lab, const LabService& service, int ns,
                                           const QString& name, const QStringList& extraArgs) {
    auto p = std::make_unique<NodeProcess>(name, lab.clock());
    QStringList args{QStringLiteral("--name"),        name,
                     QStringLiteral("--meeting"),     QLatin1String(LabService::kMeetingId),
                     QStringLiteral("--web-api-url"), service.webApiUrl()};
    args << extraArgs;
    if (!p->start(lab.attendeeNs(ns), QStringLiteral(PARLIVO_JOIN_EXE), args, lab.dir())) return nullptr;
    return p;
}

int walkPeriodMs(const NodeProcess& attendee) {
    const QList<NodeProcess::Line> lookups = attendee.events(QStringLiteral("control.event.SUCCESS"));
    if (lookups.isEmpty()) return -1;
    const QUrlQuery q(lookups.first().json.value(QStringLiteral("message")).toString());
    const QStringList delays =
        q.queryItemValue(QStringLiteral("connectionDelays"), QUrl::FullyDecoded).split(QLatin1Char(','));
    int sum = 0;
    for (const QString& d : delays)
        sum += d.toInt();
    return delays.isEmpty() ? -1 : sum + delays.last().toInt();
}

QStringList chatContents(const QJsonObject& event) {
    QStringList out;
    const QJsonValue v = event.value(QStringLiteral("chatObj"));
    const QJsonArray list = v.isArray() ? v.toArray() : QJsonArray{v};
    for (const QJsonValue& c : list)
        out << c.toObject().value(QStringLiteral("content")).toString();
    return out;
}

} // namespace faults
