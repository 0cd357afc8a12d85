// The RTMP server alone in a process, so a benchmark can read its CPU time and memory from /proc.
// Listens for rtmp on 127.0.0.1 (port from the first argument, 0 for a free one), prints
// "PORT <n>" once listening, and runs until it is terminated or its standard input closes.

#include "rtmp/server/RtmpServer.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QSocketNotifier>
#include <cstdio>
#include <unistd.h>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // Per-connection log lines would dominate what is measured.
    QLoggingCategory::setFilterRules(QStringLiteral("parlivo.*.info=false\nparlivo.*.debug=false"));
    rtmp::RtmpServerOptions options;
    // Every player of the benchmark connects from 127.0.0.1 at once; the per-address bound for
    // peers that have not connected yet is for the open internet, not for this load.
    options.maxPendingPerAddress = 100000;
    // What the late-join cache costs: PARLIVO_BENCH_GOP_CACHE_BYTES=0 runs without it.
    bool ok = false;
    const int gop = qEnvironmentVariableIntValue("PARLIVO_BENCH_GOP_CACHE_BYTES", &ok);
    if (ok && gop >= 0) options.relay.gopCacheBytes = gop;
    rtmp::RtmpServer server(options);
    rtmp::ListenerConfig cfg;
    cfg.kind = rtmp::ListenerKind::Rtmp;
    cfg.port = argc > 1 ? quint16(QByteArray(argv[1]).toUInt()) : 0;
    QString error;
    const int id = server.listen(cfg, &error);
    if (id < 0) {
        std::fprintf(stderr, "listen failed: %s\n", qPrintable(error));
        return 1;
    }
    std::printf("PORT %u\n", unsigned(server.port(id)));
    std::fflush(stdout);
    QSocketNotifier stdinWatch(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&stdinWatch, &QSocketNotifier::activated, &app, [&] {
        char buf[256];
        if (::read(STDIN_FILENO, buf, sizeof buf) <= 0) app.quit();
    });
    return app.exec();
}
