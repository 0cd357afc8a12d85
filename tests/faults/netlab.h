#pragma once
// A small network of our own for fault tests: the service and the attendees each in a network namespace
// made for the test, joined by a bridge (veth pairs) or, for delay and jitter, by two vde switches and a
// wirefilter between them. nftables in the service's namespace makes partitions and loss. Everything the
// lab makes (namespaces, links, tables, helper processes) goes away with it, whatever the test's outcome;
// namespaces carry the test's pid, and ones left by a test process that no longer exists are removed
// when the next lab starts.

#include <QByteArray>
#include <QElapsedTimer>
#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <functional>
#include <memory>

namespace faults {

// How long a real network wait may take before a test gives up.
inline constexpr int kJoinWaitMs = 20000;

// Runs the event loop until `done` holds or `timeoutMs` passes.
bool waitUntil(const std::function<bool()>& done, int timeoutMs);

// A command run to its end with a bound; the output merged.
struct CommandResult {
    int exitCode = -1;
    QByteArray output;
    bool ok() const { return exitCode == 0; }
};
CommandResult run(const QString& program, const QStringList& args, int timeoutMs = 10000);

// A process in a namespace whose JSON output lines (those starting with "{") are kept with the moment
// the test read them, on the lab's clock.
class NodeProcess {
public:
    struct Line {
        qint64 atMs = 0;
        QJsonObject json;
    };

    NodeProcess(QString name, const QElapsedTimer& clock);
    ~NodeProcess();
    NodeProcess(const NodeProcess&) = delete;
    NodeProcess& operator=(const NodeProcess&) = delete;

    bool start(const QString& netns, const QString& program, const QStringList& args,
               const QString& workDir = {});
    bool isRunning() const;
    qint64 pid() const { return pid_; }
    qint64 startedAtMs() const { return startedAtMs_; }
    // SIGTERM, then SIGKILL after `graceMs`; by process id.
    void stop(int graceMs = 3000);
    void kill(); // SIGKILL at once, as a crash would
    bool waitForFinished(int timeoutMs);

    const QList<Line>& lines() const { return lines_; }
    QByteArray log() const { return text_; } // everything, JSON or not (for failure messages)
    QString name() const { return name_; }

    // Lines whose "event" ends with `suffix`, read at `afterMs` or later.
    QList<Line> events(const QString& suffix, qint64 afterMs = -1) const;
    int count(const QString& suffix, qint64 afterMs = -1) const {
        return int(events(suffix, afterMs).size());
    }
    // Waits for the n-th event with `suffix` after `afterMs`; returns its time or -1.
    qint64 waitEvent(const QString& suffix, int timeoutMs, qint64 afterMs = -1, int n = 1);

private:
    void readAvailable();

    QString name_;
    const QElapsedTimer& clock_;
    std::unique_ptr<QProcess> process_;
    qint64 pid_ = 0;
    qint64 startedAtMs_ = 0;
    QByteArray partial_;
    QByteArray text_;
    QList<Line> lines_;
};

class NetLab {
public:
    enum class Link { Bridge, Wire };

    NetLab();
    ~NetLab();
    NetLab(const NetLab&) = delete;
    NetLab& operator=(const NetLab&) = delete;

    // Why the lab cannot be made here (no permission for namespaces, a tool missing); empty when it can.
    static QString unavailableReason(Link link = Link::Bridge);

    // Makes the service's namespace and `attendeeNamespaces` attendee namespaces. Bridge: each with a
    // veth into a bridge in a namespace of its own. Wire: exactly one attendee namespace, reached through
    // vde switches and a wirefilter with `wireDelay` ("150+25": 150 ms each way, give or take 25 ms).
    bool build(int attendeeNamespaces, QString* error, Link link = Link::Bridge,
               const QString& wireDelay = {});

    QString serviceNs() const { return prefix_ + QStringLiteral("s"); }
    QString attendeeNs(int i) const { return prefix_ + QStringLiteral("a%1").arg(i); }
    int attendeeNamespaces() const { return attendees_; }
    QString serviceAddress() const { return subnet_ + QStringLiteral(".1"); }
    QString attendeeAddress(int i) const { return subnet_ + QStringLiteral(".%1").arg(10 + i); }

    // Faults, made by nftables in the service's namespace, for the traffic of every attendee namespace.
    enum class Drop { None, BothWays, ServerToClient };
    bool setPartition(Drop drop, QString* error);
    bool setLoss(int percent, QString* error); // each direction; 0 removes it
    bool clearFaults(QString* error);
    // Packets counted by the current faults since they were set (-1 when there is no such counter):
    // "attempts", the attendees' SYNs during a partition (the walk's attempts); "seen" and "lost", the
    // packets between attendees and service under loss and those dropped.
    qint64 counterPackets(const QString& name) const;

    // Changes the wirefilter's delay (Wire only) by restarting it; the switches and taps stay.
    bool setWireDelay(const QString& delay, QString* error);

    const QElapsedTimer& clock() const { return clock_; }
    qint64 nowMs() const { return clock_.elapsed(); }
    QString dir() const { return tmp_.path(); }

private:
    bool sh(const QString& program, const QStringList& args, QString* error);
    bool ipns(const QString& ns, const QStringList& args, QString* error);
    bool applyRules(const QString& body, QString* error);
    static void removeStaleNamespaces();

    QElapsedTimer clock_;
    QTemporaryDir tmp_;
    QString prefix_;
    QString subnet_;
    int attendees_ = 0;
    Link link_ = Link::Bridge;
    QStringList namespaces_;
    std::unique_ptr<NodeProcess> switchService_;
    std::unique_ptr<NodeProcess> switchAttendee_;
    std::unique_ptr<NodeProcess> wirefilter_;
};

// parlivo-service in the lab's service namespace with fixed ports (the namespace is ours), so that it can
// be killed and started again on the same addresses.
class LabService {
public:
    static constexpr int kRtmpPort = 1935;
    static constexpr int kRtmptPort = 8080;
    static constexpr int kWebPort = 8000;
    static constexpr int kAdminPort = 9000;
    static constexpr char kMeetingId[] = "1234";
    static constexpr char kDirectory[] = "/faults/room";

    explicit LabService(NetLab& lab, int pingIntervalMs = 1000);
    bool start(QString* error);
    NodeProcess& process() { return *process_; }
    QString webApiUrl() const;

    // The admin API, reached from inside the service's namespace.
    QJsonObject admin(const QString& method, const QString& path, const QJsonObject& body = {}) const;
    bool postChat(const QString& content) const;
    QString clientIdOf(const QString& name) const; // by the attendee's name; empty when not there

private:
    NetLab& lab_;
    int pingIntervalMs_;
    QString configPath_;
    std::unique_ptr<NodeProcess> process_;
};

// parlivo-join in an attendee namespace.
std::unique_ptr<NodeProcess> startAttendee(NetLab& lab, const LabService& service, int ns,
                                           const QString& name, const QStringList& extraArgs = {});

// The event names the tests look for (the tail of the printed identifiers).
inline constexpr char kEstablished[] = "ConnectionEvent.NetConnectionEstablished";
inline constexpr char kLost[] = "ConnectionEvent.NetConnectionLost";
inline constexpr char kFound[] = "ConnectionEvent.NetConnectionFound";
inline constexpr char kPing[] = "ConnectionEvent.CLIENT_CONNECTIVITY_NOTIFY";
inline constexpr char kCountdown[] = "ConnectionEvent.NetConnectionTimeoutInterval";
inline constexpr char kChatHistory[] = "ChatEvent.ReceiveChatHistory";
inline constexpr char kChatMessage[] = "ChatEvent.ReceiveChatMessage";

// The rejoin walk's period from the lists the lookup gave: one pass over the delays, plus the tick that
// finds the lists empty and reloads them (it waits the last delay again).
int walkPeriodMs(const NodeProcess& attendee);
// The contents of the chat lines in a history or message event.
QStringList chatContents(const QJsonObject& event);
// Whether the long forms of the fault scenarios were asked for (PARLIVO_FAULTS_LONG=1).
bool longRun();

} // namespace faults
