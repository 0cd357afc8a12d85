// Chat list load: the history of a long meeting arriving in one call, and a steady stream of messages
// while a view watches the list; and the cost of one log line, which every connection step pays.
// Run: build/<dir>/tests/bench/bench_client_models
//
// Heap figures come from the allocator's own count of bytes in use (mallinfo2), so they include every
// allocation a message causes: the ChatMessage, its texts and the list's bookkeeping.

#include "PipeNetwork.h"

#include "control/event/ChatEvent.h"
#include "model/StreamViewerModelLocator.h"
#include "model/presentation/ChatViewPresentationModel.h"
#include "platform/VirtualClock.h"
#include "utilities/ParametersManager.h"
#include "utilities/VoipMananger.h"
#include "utilities/logging/SimpleLogger.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLoggingCategory>
#include <benchmark/benchmark.h>
#include <malloc.h>

namespace {

size_t heapInUse() {
    return mallinfo2().uordblks;
}

void quiet(QtMsgType, const QMessageLogContext&, const QString&) {}

QVariantMap chatObject(int i) {
    return {{"chatId", QStringLiteral("id-%1-0b3c6d2e").arg(i)},
            {"content", QStringLiteral("Message number %1 about the quarterly numbers").arg(i)},
            {"participantName", QStringLiteral("Participant %1").arg(i % 40)},
            {"clientId", QStringLiteral("client-%1").arg(i % 40)},
            {"clientMeetingMode", QStringLiteral("participant")}};
}

// What a list view does with the list: it hears of every change and reads the new rows.
class Watcher : public QObject {
public:
    explicit Watcher(ChatMessageList* list) {
        connect(list, &QAbstractItemModel::rowsInserted, this,
                [this, list](const QModelIndex&, int first, int last) {
                    for (int r = first; r <= last; ++r)
                        chars += list->data(list->index(r), ChatMessageList::ContentRole).toString().size();
                    ++inserts;
                });
    }
    qint64 inserts = 0;
    qint64 chars = 0;
};

// A meeting whose media server cannot be reached: the chat model is fed through the bus directly.
struct OfflineMeeting {
    OfflineMeeting() {
        network.setReachable(false);
        ParametersManager::resetForTests();
        ParametersManager::setParamsFromQueryString(
            QStringLiteral("rtmpUrl=H&directory=/d&attendeeName=Ann"));
        VoipMananger::setMicrophoneFactory([] { return nullptr; });
        chat = StreamViewerModelLocator::getChatViewPresentationModel();
    }
    ~OfflineMeeting() {
        StreamViewerModelLocator::destroy();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    platform::VirtualClock clock;
    testsupport::PipeNetwork network;
    ChatViewPresentationModel* chat = nullptr;
};

void BM_HistoryOf10000AtOnce(benchmark::State& state) {
    const int n = int(state.range(0));
    QVariantList history;
    for (int i = 0; i < n; ++i)
        history << chatObject(i);
    double bytesPerMessage = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto meeting = std::make_unique<OfflineMeeting>();
        Watcher watcher(meeting->chat->chatList());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        const size_t before = heapInUse();
        state.ResumeTiming();
        ChatEvent(ChatEvent::RECEIVE_CHAT_HISTORY, false, false, history).dispatch();
        state.PauseTiming();
        if (meeting->chat->chatList()->length() != n) state.SkipWithError("history incomplete");
        bytesPerMessage = double(heapInUse() - before) / n;
        benchmark::DoNotOptimize(watcher.chars);
        meeting.reset();
        state.ResumeTiming();
    }
    state.counters["heap_bytes_per_message"] = bytesPerMessage;
    state.counters["messages"] = n;
}
BENCHMARK(BM_HistoryOf10000AtOnce)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(5);

// 50 a second for a minute: 3000 single messages, the list observed throughout. The heap per message in
// the first and in the last thousand shows whether anything grows beyond the messages themselves.
void BM_SteadyStream3000Observed(benchmark::State& state) {
    double first = 0, last = 0, total = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto meeting = std::make_unique<OfflineMeeting>();
        Watcher watcher(meeting->chat->chatList());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        const size_t start = heapInUse();
        size_t mark = start;
        state.ResumeTiming();
        for (int i = 0; i < 3000; ++i) {
            ChatEvent(ChatEvent::RECEIVE_CHAT_MESSAGE, false, false, chatObject(i)).dispatch();
            meeting->clock.advance(20); // 50 a second
            if (i == 999) {
                first = double(heapInUse() - mark) / 1000;
            } else if (i == 1999) {
                mark = heapInUse();
            }
        }
        state.PauseTiming();
        last = double(heapInUse() - mark) / 1000;
        total = double(heapInUse() - start) / 3000;
        if (watcher.inserts != 3000) state.SkipWithError("not every append was seen");
        meeting.reset();
        state.ResumeTiming();
    }
    state.counters["heap_bytes_per_message_first_1000"] = first;
    state.counters["heap_bytes_per_message_last_1000"] = last;
    state.counters["heap_bytes_per_message_all"] = total;
}
BENCHMARK(BM_SteadyStream3000Observed)->Unit(benchmark::kMillisecond)->Iterations(3);

// One line as a connection attempt logs it; argument 1: a console that shows the line (to a handler that
// drops it), 0: console lines filtered out.
void BM_LogLine(benchmark::State& state) {
    QLoggingCategory::setFilterRules(state.range(0) ? QStringLiteral("default.info=true")
                                                    : QStringLiteral("default.info=false"));
    ParametersManager::setParamsFromQueryString(
        QStringLiteral("rtmpUrl=127.0.0.1&directory=%2Fbench%2Froom&meetingMode=participant"));
    SimpleLogger::getInstance();
    const QString url = QStringLiteral("rtmp://127.0.0.1:1935/bench/room");
    for (auto _ : state)
        SimpleLogger::log(QVariantMap{{QStringLiteral("rtmpURL"), url},
                                      {QStringLiteral("attendeeName"), QStringLiteral("Bench")},
                                      {QStringLiteral("hostId"), QString()},
                                      {QStringLiteral("mode"), QStringLiteral("participant")}});
    QLoggingCategory::setFilterRules(QString());
    SimpleLogger::resetForTests();
}
BENCHMARK(BM_LogLine)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    qInstallMessageHandler(quiet);
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
