// Decode / encode throughput of what the connection handles most: command messages (connect,
// onStatus, a server call with a participant list) and a large ECMA array (metadata-like).

#include "rtmp/amf/AmfCommand.h"

#include <benchmark/benchmark.h>

using namespace rtmp;

namespace {

QList<AmfValue> connectCommand() {
    return {"connect",
            1.0,
            AmfValue::object({{"app", "meeting/room-42"},
                              {"flashVer", "LNX 11,2,202,644"},
                              {"swfUrl", ""},
                              {"tcUrl", "rtmp://media.parlivo.example/meeting/room-42"},
                              {"fpad", false},
                              {"capabilities", 15.0},
                              {"audioCodecs", 3191.0},
                              {"videoCodecs", 252.0},
                              {"videoFunction", 1.0},
                              {"pageUrl", ""},
                              {"objectEncoding", 3.0}}),
            "attendee",
            "Ann Example",
            "participant",
            "room-42",
            "",
            false};
}

QList<AmfValue> participantCall() {
    QList<AmfValue> people;
    for (int i = 0; i < 40; ++i) {
        people.append(AmfValue::object({{"clientId", QStringLiteral("c-%1").arg(i)},
                                        {"name", QStringLiteral("Person %1").arg(i)},
                                        {"mode", i == 0 ? "host" : "participant"},
                                        {"joined", AmfValue::date(1.7e12 + i)},
                                        {"muted", i % 3 == 0}}));
    }
    return {"setParticipantList", 0.0, AmfValue::null(), AmfValue::strictArray(people)};
}

AmfValue largeEcmaArray(int entries) {
    AmfMembers pairs;
    pairs.reserve(entries);
    for (int i = 0; i < entries; ++i)
        pairs.append(AmfMember{QStringLiteral("key%1").arg(i),
                               i % 2 ? AmfValue(i * 0.5) : AmfValue(QStringLiteral("value %1").arg(i))});
    return AmfValue::ecmaArray(pairs);
}

void decodeBody(benchmark::State& state, const QByteArray& body, bool amf3) {
    for (auto _ : state) {
        auto values = decodeCommandValues(body, amf3);
        if (!values.ok()) state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(values);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * body.size());
    state.counters["body_bytes"] = double(body.size());
}

void encodeBody(benchmark::State& state, const QList<AmfValue>& values, AmfEncoding encoding) {
    qsizetype size = 0;
    for (auto _ : state) {
        auto body = encodeCommandValues(values, encoding);
        size = body->size();
        benchmark::DoNotOptimize(body);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * size);
    state.counters["body_bytes"] = double(size);
}

void BM_DecodeConnectAmf0(benchmark::State& state) {
    decodeBody(state, *encodeCommandValues(connectCommand(), AmfEncoding::Amf0), false);
}
void BM_EncodeConnectAmf0(benchmark::State& state) {
    encodeBody(state, connectCommand(), AmfEncoding::Amf0);
}
void BM_DecodeParticipantCallAmf0(benchmark::State& state) {
    decodeBody(state, *encodeCommandValues(participantCall(), AmfEncoding::Amf0), false);
}
void BM_DecodeParticipantCallAmf3(benchmark::State& state) {
    decodeBody(state, *encodeCommandValues(participantCall(), AmfEncoding::Amf3), true);
}
void BM_EncodeParticipantCallAmf3(benchmark::State& state) {
    encodeBody(state, participantCall(), AmfEncoding::Amf3);
}
void BM_DecodeLargeEcmaArray(benchmark::State& state) {
    decodeBody(state,
               *encodeCommandValues({"onMetaData", largeEcmaArray(int(state.range(0)))}, AmfEncoding::Amf0),
               false);
}
void BM_EncodeLargeEcmaArray(benchmark::State& state) {
    encodeBody(state, {"onMetaData", largeEcmaArray(int(state.range(0)))}, AmfEncoding::Amf0);
}
void BM_ToQVariantParticipantCall(benchmark::State& state) {
    const QList<AmfValue> values = participantCall();
    for (auto _ : state) {
        QVariant v = values.at(3).toQVariant();
        benchmark::DoNotOptimize(v);
    }
}

} // namespace

BENCHMARK(BM_DecodeConnectAmf0);
BENCHMARK(BM_EncodeConnectAmf0);
BENCHMARK(BM_DecodeParticipantCallAmf0);
BENCHMARK(BM_DecodeParticipantCallAmf3);
BENCHMARK(BM_EncodeParticipantCallAmf3);
BENCHMARK(BM_DecodeLargeEcmaArray)->Arg(1000)->Arg(50000);
BENCHMARK(BM_EncodeLargeEcmaArray)->Arg(1000)->Arg(50000);
BENCHMARK(BM_ToQVariantParticipantCall);

BENCHMARK_MAIN();
