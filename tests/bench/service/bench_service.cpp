// 100 attendees in one meeting of the parlivo-service executable, all of them our own RTMP clients in
// this one process, each with the participant list open as the real client has it.
//   ChatFanout: one chat message from one attendee until every attendee (the sender too) has it.
//   Counters: the service's resident memory before anybody joined, with everybody in, and per attendee.
// Run: build/<dir>/tests/bench/bench_service  (PARLIVO_BENCH_ATTENDEES changes the 100)

#include "rtmp/client/MediaConnection.h"
#include "rtmp/client/RemoteSharedObject.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QUuid>
#include <memory>

namespace {

class Attendee : public QObject {
    Q_OBJECT
public:
    explicit Attendee(const QString& url) : list(QStringLiteral("participantList"), url, false) {
        conn.setClient(this);
        connect(&conn, &rtmp::MediaConnection::callReceived, this,
                [this](const QString& m, const QVariantList& a) {
                    if (m == QLatin1String("setClientId")) {
                        clientId = a.value(0).toString();
                        list.connect(&conn);
                    } else if (m == QLatin1String("receiveChat")) {
                        chats.insert(a.value(0).toMap().value(QStringLiteral("chatId")).toString());
                    }
                });
    }
    Q_INVOKABLE void setClientId(const QVariantList&) {}
    Q_INVOKABLE void receiveChat(const QVariantList&) {}
    Q_INVOKABLE void onClientConnectivityCheck(const QVariantList&) {}

    rtmp::MediaConnection conn;
    rtmp::RemoteSharedObject list;
    QString clientId;
    QSet<QString> chats;
};

bool spinUntil(const std::function<bool()>& done, int timeoutMs) {
    QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

qint64 rssKiB(qint64 pid) {
    QFile f(QStringLiteral("/proc/%1/status").arg(pid));
    if (!f.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

struct World {
    QTemporaryDir dir;
    QProcess service;
    qint64 pid = 0;
    qint64 rssBefore = 0;
    qint64 rssAfter = 0;
    std::vector<std::unique_ptr<Attendee>> attendees;
    QString error;

    bool start(int count) {
        QFile config(dir.filePath(QStringLiteral("bench.json")));
        if (!config.open(QIODevice::WriteOnly)) return fail(QStringLiteral("cannot write the configuration"));
        config.write(R"({
          "media": {"rtmpPort": 0, "rtmptPort": -1, "chatPerMinute": 1000000, "chatBurst": 100000},
          "web": {"port": -1}, "admin": {"port": -1},
          "meetings": [{"directory": "/bench/room", "lookups": [{"id": "1"}], "moderatorPin": "9",
                        "capacity": 100000}]
        })");
        config.close();
        service.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        service.start(QStringLiteral(PARLIVO_SERVICE_EXE), {QStringLiteral("--config"), config.fileName()});
        if (!service.waitForStarted(5000)) return fail(QStringLiteral("parlivo-service did not start"));
        QJsonObject ready;
        if (!spinUntil(
                [&] {
                    if (!service.canReadLine()) return service.state() == QProcess::NotRunning;
                    ready = QJsonDocument::fromJson(service.readLine()).object();
                    return ready.value(QStringLiteral("event")) == QLatin1String("ready");
                },
                10000) ||
            ready.isEmpty())
            return fail(QStringLiteral("no ready line"));
        pid = service.processId();
        const QString url =
            QStringLiteral("rtmp://127.0.0.1:%1/bench/room").arg(ready.value(QStringLiteral("rtmp")).toInt());
        spinUntil([] { return false; }, 300); // let the service settle before measuring
        rssBefore = rssKiB(pid);
        for (int i = 0; i < count; ++i) {
            auto a = std::make_unique<Attendee>(url);
            a->conn.connect(url, {url, QStringLiteral("Attendee %1").arg(i), QString(), QString(),
                                  QStringLiteral("participant"), QString()});
            attendees.push_back(std::move(a));
        }
        const bool joined = spinUntil(
            [&] {
                for (const auto& a : attendees)
                    if (a->clientId.isEmpty() ||
                        a->list.value(QStringLiteral("participantList")).toList().size() != count)
                        return false;
                return true;
            },
            60000);
        if (!joined) return fail(QStringLiteral("not everybody joined"));
        spinUntil([] { return false; }, 300);
        rssAfter = rssKiB(pid);
        return true;
    }
    bool fail(const QString& why) {
        error = why;
        return false;
    }
    ~World() {
        attendees.clear();
        service.terminate();
        service.waitForFinished(5000);
    }
};

World* world = nullptr;

void ChatFanout(benchmark::State& state) {
    if (!world->error.isEmpty()) {
        state.SkipWithError(qPrintable(world->error));
        return;
    }
    const int n = int(world->attendees.size());
    int round = 0;
    for (auto _ : state) {
        Attendee& sender = *world->attendees[size_t(round++ % n)];
        const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        QElapsedTimer t;
        t.start();
        sender.conn.call(
            QStringLiteral("createChatMessage"),
            {id, QStringLiteral("bench message"), QString(), sender.clientId, QStringLiteral("participant")});
        const bool all = spinUntil(
            [&] {
                for (const auto& a : world->attendees)
                    if (!a->chats.contains(id)) return false;
                return true;
            },
            10000);
        state.SetIterationTime(double(t.nsecsElapsed()) / 1e9);
        if (!all) {
            state.SkipWithError("a message did not reach everybody");
            return;
        }
    }
    state.counters["attendees"] = n;
    state.counters["service_rss_before_KiB"] = double(world->rssBefore);
    state.counters["service_rss_with_all_KiB"] = double(world->rssAfter);
    state.counters["service_KiB_per_attendee"] = double(world->rssAfter - world->rssBefore) / n;
}
BENCHMARK(ChatFanout)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(200);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int count = qEnvironmentVariableIntValue("PARLIVO_BENCH_ATTENDEES") > 0
                          ? qEnvironmentVariableIntValue("PARLIVO_BENCH_ATTENDEES")
                          : 100;
    World w;
    if (!w.start(count)) std::fprintf(stderr, "bench_service: %s\n", qPrintable(w.error));
    world = &w;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    world = nullptr;
    return 0;
}

#include "bench_service.moc"
