// Join latency: from the moment the settings are in (a Meeting is made) to NET_CONNECTION_ESTABLISHED,
// against the floor of a minimal probe (TCP connect + handshake + one connect round trip, which is a
// bare MediaConnection). Rejoin latency: from a dropped connection to NET_CONNECTION_FOUND with
// connectionDelays of 200 ms, against the one-period-plus-50-ms goal. Floor and join alternate pair by
// pair, so drift in the machine's speed hits both alike; the figure is the median of the pairwise
// ratios (and the worst pair). Each is timed at the moment it is told (the success status, the event),
// and each starts with the server idle: a connection closed just before would have the next one share
// the server with its clean-up.
//   bench_join [iterations]
#include "control/EventBus.h"
#include "control/event/ConnectionEvent.h"
#include "model/domain/Meeting.h"
#include "rtmp/client/MediaConnection.h"
#include "rtmp/server/RtmpServer.h"
#include "utilities/ParametersManager.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLoggingCategory>
#include <algorithm>
#include <cstdio>

namespace {

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

bool waitFor(const std::function<bool()>& done, int ms = 5000) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
    return done();
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false\n*.info=false\n*.warning=false"));
    const int iterations = argc > 1 ? std::max(1, atoi(argv[1])) : 30;

    rtmp::RtmpServer server;
    rtmp::ListenerConfig lc;
    QString error;
    const int listener = server.listen(lc, &error);
    if (listener < 0) {
        std::fprintf(stderr, "listen: %s\n", qPrintable(error));
        return 1;
    }
    const quint16 port = server.port(listener);
    const QString url = QStringLiteral("rtmp://127.0.0.1:%1/bench/room").arg(port);

    ParametersManager::setParamsFromQueryString(
        QStringLiteral("rtmpUrl=127.0.0.1&directory=%2Fbench%2Froom&meetingMode="
                       "participant&attendeeName=Bench&protocols=rtmp&ports=%1"
                       "&connectionDelays=200")
            .arg(port));
    // A bare connection: the floor a join cannot beat.
    auto measureFloor = [&]() -> double {
        rtmp::MediaConnection c;
        double ms = -1;
        QElapsedTimer t;
        QObject::connect(&c, &rtmp::MediaConnection::status, [&](const QVariantMap& info) {
            if (info.value("code").toString() == QLatin1String("NetConnection.Connect.Success"))
                ms = t.nsecsElapsed() / 1e6;
        });
        t.start();
        c.connect(url, {url, "probe", "", "", "participant", ""});
        if (!waitFor([&] { return ms >= 0; })) return -1;
        c.close();
        waitFor([&] { return server.clients().isEmpty(); }, 1000);
        return ms;
    };
    std::vector<double> floor, join, rejoin, ratio;
    for (int i = 0; i < iterations; ++i) {
        const double f = measureFloor();
        if (f < 0) return 1;
        int established = 0, found = 0;
        double j = -1;
        QElapsedTimer t;
        QObject watcher;
        EventBus::getInstance().subscribe(ConnectionEvent::NET_CONNECTION_ESTABLISHED, &watcher,
                                          [&](AbstractCorvaniEvent&) {
                                              if (++established == 1) j = t.nsecsElapsed() / 1e6;
                                          });
        EventBus::getInstance().subscribe(ConnectionEvent::NET_CONNECTION_FOUND, &watcher,
                                          [&](AbstractCorvaniEvent&) { ++found; });
        t.start();
        Meeting meeting;
        if (!waitFor([&] { return established == 1; })) return 1;
        floor.push_back(f);
        join.push_back(j);
        ratio.push_back(j / f);
        // drop it from the server side, as an admin or a network loss would
        if (!waitFor([&] { return !server.clients().isEmpty(); })) return 1;
        t.restart();
        for (rtmp::ServerSession* s : server.clients())
            s->disconnect(QStringLiteral("bench drop"));
        if (!waitFor([&] { return found == 1; })) return 1;
        rejoin.push_back(t.nsecsElapsed() / 1e6);
        meeting.destroy();
        waitFor([&] { return server.clients().isEmpty(); }, 1000);
    }
    auto worst = [](const std::vector<double>& v) { return *std::max_element(v.begin(), v.end()); };
    std::printf("iterations %d (floor and join alternated pair by pair)\n", iterations);
    std::printf("floor (bare connect + handshake + connect round trip): median %.3f ms, worst %.3f ms\n",
                median(floor), worst(floor));
    std::printf("join (Meeting made -> NET_CONNECTION_ESTABLISHED):     median %.3f ms, worst %.3f ms\n",
                median(join), worst(join));
    std::printf("join / floor, pair by pair: median %.2fx, worst %.2fx (goal <= 1.1x)\n", median(ratio),
                worst(ratio));
    std::printf("rejoin after a drop, period 200 ms (-> NET_CONNECTION_FOUND): median %.1f ms, worst %.1f ms "
                "(goal <= 250 ms)\n",
                median(rejoin), worst(rejoin));
    return 0;
}
