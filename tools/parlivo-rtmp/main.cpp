// parlivo-rtmp: probes an RTMP server with the project's own client stack and prints one JSON line per
// event on standard output.
//
//   parlivo-rtmp [options] connect ADDRESS [ARG...]
//   parlivo-rtmp [options] call ADDRESS METHOD [ARG...]
//   parlivo-rtmp [options] play ADDRESS STREAM [--seconds N]
//   parlivo-rtmp [options] publish ADDRESS STREAM FILE.flv [--fast]
//
// Options: --amf0 / --amf3 (object encoding, default AMF3), --ca-file PEM (extra trusted CAs for
// rtmps), --timeout SECONDS (connecting and answers, default 15), --seconds N (play: stop after N
// seconds; by default play runs until the stream is unpublished or stopped), --fast (publish as fast
// as the link takes it instead of in real time), --verbose (the library's log lines on standard error).
// --connect-arg VALUE (repeatable) adds a connect argument for every command, so that play, publish
// and call reach meetings that ask for a name, a role or a PIN; connect's own ARGs follow them.
// Connect and call arguments are JSON values when they parse as JSON (1, true, null, {"a":1}, "\"1\"")
// and strings otherwise.
//
// Exit status: 0 success; 1 the connection, call or stream failed; 2 bad usage or unreadable input;
// 3 play received no audio or video at all.

#include "media/FlvFile.h"
#include "platform/Clock.h"
#include "platform/Timer.h"
#include "rtmp/StatusCodes.h"
#include "rtmp/amf/AmfCommand.h"
#include "rtmp/client/MediaConnection.h"
#include "rtmp/client/MediaStream.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QMap>
#include <QTextStream>
#include <cstdio>
#include <memory>

using namespace rtmp;

namespace {

void emitLine(const QJsonObject& o) {
    const QByteArray line = QJsonDocument(o).toJson(QJsonDocument::Compact);
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

QJsonValue toJson(const QVariant& v) {
    return QJsonValue::fromVariant(v);
}

QVariant parseArgument(const QString& text) {
    QJsonParseError err;
    const QJsonDocument doc = QJsonDocument::fromJson(("[" + text + "]").toUtf8(), &err);
    if (err.error == QJsonParseError::NoError && doc.isArray() && doc.array().size() == 1)
        return doc.array().at(0).toVariant();
    return text;
}

QJsonObject statusEvent(const QString& source, const QVariantMap& info) {
    QJsonObject o{{"event", "status"}, {"source", source}};
    for (auto it = info.constBegin(); it != info.constEnd(); ++it)
        o.insert(it.key(), toJson(it.value()));
    return o;
}

int usage(const QString& why) {
    QTextStream err(stderr);
    if (!why.isEmpty()) err << "parlivo-rtmp: " << why << "\n";
    err << "usage: parlivo-rtmp [--amf0|--amf3] [--ca-file PEM] [--timeout S] [--verbose] [--connect-arg "
           "VALUE]...\n"
           "                    connect ADDRESS [ARG...]\n"
           "       parlivo-rtmp [...] call ADDRESS METHOD [ARG...]\n"
           "       parlivo-rtmp [...] play ADDRESS STREAM [--seconds N]\n"
           "       parlivo-rtmp [...] publish ADDRESS STREAM FILE.flv [--fast]\n";
    return 2;
}

// Counts what a play stream delivers, per codec id, and says when a codec is first seen.
class CountingSink : public MediaSink {
public:
    struct Kind {
        quint64 messages = 0;
        quint64 bytes = 0;
        QMap<int, quint64> codecs;
    };
    Kind audio, video;

    void audioMessage(quint32 ts, const QByteArray& body) override { count(audio, "audio", ts, body, true); }
    void videoMessage(quint32 ts, const QByteArray& body) override { count(video, "video", ts, body, false); }

    static QJsonObject summary(const Kind& k) {
        QJsonObject codecs;
        for (auto it = k.codecs.constBegin(); it != k.codecs.constEnd(); ++it)
            codecs.insert(QString::number(it.key()), double(it.value()));
        return QJsonObject{{"messages", double(k.messages)}, {"bytes", double(k.bytes)}, {"codecs", codecs}};
    }

private:
    static void count(Kind& k, const char* what, quint32 ts, const QByteArray& body, bool audioKind) {
        ++k.messages;
        k.bytes += quint64(body.size());
        if (body.isEmpty()) return;
        const quint8 b = quint8(body[0]);
        const int codec = audioKind ? b >> 4 : b & 0x0F;
        auto it = k.codecs.find(codec);
        if (it == k.codecs.end()) {
            k.codecs.insert(codec, 1);
            emitLine({{"event", what}, {"codec", codec}, {"first", true}, {"timestamp", double(ts)}});
        } else {
            ++*it;
        }
    }
};

class Probe : public QObject {
public:
    Probe(QString command, QStringList args, QStringList connectArgs, int timeoutMs, int playSeconds,
          bool fast)
        : command_(std::move(command)), args_(std::move(args)), connectArgs_(std::move(connectArgs)),
          timeoutMs_(timeoutMs), playSeconds_(playSeconds), fast_(fast) {
        conn_ = std::make_unique<MediaConnection>();
        conn_->setConnectTimeout(timeoutMs_);
        QObject::connect(conn_.get(), &MediaConnection::status, this, [this](const QVariantMap& info) {
            emitLine(statusEvent("connection", info));
            onConnectionStatus(info);
        });
        QObject::connect(
            conn_.get(), &MediaConnection::callReceived, this,
            [](const QString& method, const QVariantList& a) {
                emitLine({{"event", "call"}, {"method", method}, {"args", QJsonArray::fromVariantList(a)}});
            });
        deadline_ = new platform::Timer(this);
        deadline_->setSingleShot(true);
        QObject::connect(deadline_, &platform::Timer::timeout, this, [this] { onDeadline(); });
        pace_ = new platform::Timer(this);
        pace_->setSingleShot(true);
        QObject::connect(pace_, &platform::Timer::timeout, this, [this] { pump(); });
    }

    int start() {
        const QString address = args_.value(0);
        QVariantList connectArgs;
        for (const QString& a : connectArgs_)
            connectArgs << parseArgument(a);
        if (command_ == "connect") {
            for (int i = 1; i < args_.size(); ++i)
                connectArgs << parseArgument(args_[i]);
        } else if (command_ == "call") {
            if (args_.size() < 2) return usage("call needs ADDRESS METHOD");
        } else if (command_ == "play") {
            if (args_.size() != 2) return usage("play needs ADDRESS STREAM");
        } else if (command_ == "publish") {
            if (args_.size() != 3) return usage("publish needs ADDRESS STREAM FILE.flv");
            file_.setFileName(args_[2]);
            if (!file_.open(QIODevice::ReadOnly)) {
                emitLine(
                    {{"event", "fatal"}, {"reason", "cannot open " + args_[2] + ": " + file_.errorString()}});
                return 2;
            }
            reader_ = std::make_unique<media::FlvReader>(&file_);
            if (!reader_->readHeader()) {
                emitLine({{"event", "fatal"}, {"reason", "not an FLV file: " + reader_->errorString()}});
                return 2;
            }
        } else {
            return usage("unknown command " + command_);
        }
        if (!conn_->connect(address, connectArgs)) {
            emitLine({{"event", "fatal"}, {"reason", "cannot connect to " + address}});
            return 2;
        }
        return -1; // running
    }

private:
    void finish(int code) {
        if (finished_) return;
        finished_ = true;
        if (command_ == "play") {
            emitLine({{"event", "summary"},
                      {"audio", CountingSink::summary(sink_.audio)},
                      {"video", CountingSink::summary(sink_.video)},
                      {"seconds", double(platform::Clock::instance().monotonicMs() - startedMs_) / 1000.0}});
            if (code == 0 && sink_.audio.messages + sink_.video.messages == 0) code = 3;
        }
        if (stream_) stream_->close();
        conn_->close();
        QCoreApplication::exit(code);
    }

    void onConnectionStatus(const QVariantMap& info) {
        const QString code = status::code(info);
        if (code == QLatin1String(status::kConnectSuccess)) {
            onConnected();
            return;
        }
        if (code == QLatin1String(status::kConnectClosed)) {
            // The end of a play counts as success when something was played and nothing failed.
            finish(command_ == "play" && sink_.audio.messages + sink_.video.messages > 0 && !failed_ ? 0 : 1);
            return;
        }
        if (status::level(info) == QLatin1String(status::kLevelError) ||
            code == QLatin1String(status::kConnectFailed) || code == QLatin1String(status::kConnectRejected))
            finish(1);
    }

    void onConnected() {
        startedMs_ = platform::Clock::instance().monotonicMs();
        if (command_ == "connect") {
            finish(0);
            return;
        }
        if (command_ == "call") {
            QVariantList a;
            for (int i = 2; i < args_.size(); ++i)
                a << parseArgument(args_[i]);
            Responder r;
            r.onResult = [this](const QVariant& v) {
                emitLine({{"event", "result"}, {"value", toJson(v)}});
                finish(0);
            };
            r.onStatus = [this](const QVariantMap& info) {
                emitLine(QJsonObject{{"event", "error"}, {"info", QJsonObject::fromVariantMap(info)}});
                finish(1);
            };
            conn_->call(args_[1], r, a);
            deadline_->start(timeoutMs_);
            return;
        }
        stream_ = std::make_unique<MediaStream>(conn_.get());
        QObject::connect(stream_.get(), &MediaStream::status, this, [this](const QVariantMap& info) {
            emitLine(statusEvent("stream", info));
            onStreamStatus(info);
        });
        QObject::connect(
            stream_.get(), &MediaStream::dataReceived, this,
            [](const QString& handler, const QVariantList& a) {
                emitLine({{"event", "data"}, {"handler", handler}, {"args", QJsonArray::fromVariantList(a)}});
            });
        if (command_ == "play") {
            stream_->setSink(&sink_);
            stream_->play(args_[1]);
            if (playSeconds_ > 0) deadline_->start(playSeconds_ * 1000);
        } else {
            stream_->publish(args_[1]);
            deadline_->start(timeoutMs_); // for Publish.Start
        }
    }

    void onStreamStatus(const QVariantMap& info) {
        const QString code = status::code(info);
        if (status::level(info) == QLatin1String(status::kLevelError)) {
            failed_ = true;
            finish(1);
            return;
        }
        if (command_ == "play" && (code == QLatin1String(status::kPlayUnpublishNotify) ||
                                   code == QLatin1String(status::kPlayStop))) {
            finish(0);
            return;
        }
        if (command_ == "publish" && code == QLatin1String(status::kPublishStart) && !publishing_) {
            publishing_ = true;
            deadline_->stop();
            publishStartMs_ = platform::Clock::instance().monotonicMs();
            pump();
        }
    }

    void onDeadline() {
        if (command_ == "play") {
            finish(0);
            return;
        }
        emitLine({{"event", "timeout"}, {"after_ms", timeoutMs_}});
        finish(1);
    }

    // Sends the FLV tags that are due (all of a batch with --fast), then waits for the next one.
    void pump() {
        if (finished_) return;
        const qint64 elapsed = platform::Clock::instance().monotonicMs() - publishStartMs_;
        for (int batch = 0; batch < 256; ++batch) {
            if (!havePending_) {
                const auto st = reader_->readTag(&pendingTag_);
                if (st == media::FlvReader::Status::End) {
                    endPublish();
                    return;
                }
                if (st == media::FlvReader::Status::Error) {
                    emitLine({{"event", "fatal"}, {"reason", "FLV file: " + reader_->errorString()}});
                    finish(2);
                    return;
                }
                havePending_ = true;
                if (firstTs_ < 0) firstTs_ = pendingTag_.timestampMs;
            }
            const qint64 due = qint64(pendingTag_.timestampMs) - firstTs_;
            if (!fast_ && due > elapsed) {
                pace_->start(int(qMin<qint64>(due - elapsed, 1000)));
                return;
            }
            sendTag(pendingTag_);
            havePending_ = false;
        }
        pace_->start(0); // let the socket and the server's messages through
    }

    void sendTag(const media::FlvFileTag& tag) {
        if (tag.type == quint8(media::FlvTagType::Audio)) {
            stream_->sendAudio(tag.timestampMs, tag.body);
            ++sentAudio_;
        } else if (tag.type == quint8(media::FlvTagType::Video)) {
            stream_->sendVideo(tag.timestampMs, tag.body);
            ++sentVideo_;
        } else if (tag.type == quint8(media::FlvTagType::Script)) {
            auto values = decodeCommandValues(tag.body, false);
            if (!values.ok() || values->isEmpty()) return;
            QList<AmfValue> v = values.value();
            if (v[0].toString() == QLatin1String("@setDataFrame")) v.removeFirst();
            if (v.size() >= 2 && v[0].toString() == QLatin1String("onMetaData")) {
                stream_->sendMetaData(v[1]);
                ++sentData_;
            }
        }
    }

    void endPublish() {
        // A round trip behind the last tag: once it is answered the server has taken everything.
        const auto done = [this] {
            emitLine(
                {{"event", "published"},
                 {"audio", double(sentAudio_)},
                 {"video", double(sentVideo_)},
                 {"data", double(sentData_)},
                 {"seconds", double(platform::Clock::instance().monotonicMs() - publishStartMs_) / 1000.0}});
            finish(0);
        };
        Responder r;
        r.onResult = [done](const QVariant&) { done(); };
        r.onStatus = [done](const QVariantMap&) { done(); };
        conn_->call("createStream", r);
        deadline_->start(timeoutMs_);
    }

    QString command_;
    QStringList args_;
    QStringList connectArgs_;
    int timeoutMs_;
    int playSeconds_;
    bool fast_;
    std::unique_ptr<MediaConnection> conn_;
    std::unique_ptr<MediaStream> stream_;
    CountingSink sink_;
    platform::Timer* deadline_;
    platform::Timer* pace_;
    bool finished_ = false;
    bool failed_ = false;
    qint64 startedMs_ = 0;

    QFile file_;
    std::unique_ptr<media::FlvReader> reader_;
    media::FlvFileTag pendingTag_;
    bool havePending_ = false;
    qint64 firstTs_ = -1;
    bool publishing_ = false;
    qint64 publishStartMs_ = 0;
    quint64 sentAudio_ = 0, sentVideo_ = 0, sentData_ = 0;
};

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QStringList positional;
    QStringList connectArgs;
    QString caFile;
    int timeoutS = 15;
    int seconds = 0;
    bool fast = false;
    bool verbose = false;
    const QStringList all = app.arguments().mid(1);
    for (int i = 0; i < all.size(); ++i) {
        const QString& a = all[i];
        if (a == "--amf0") {
            MediaConnection::setDefaultObjectEncoding(MediaConnection::Encoding::Amf0);
        } else if (a == "--amf3") {
            MediaConnection::setDefaultObjectEncoding(MediaConnection::Encoding::Amf3);
        } else if (a == "--fast") {
            fast = true;
        } else if (a == "--verbose") {
            verbose = true;
        } else if (a == "--connect-arg") {
            if (i + 1 >= all.size()) return usage(a + " needs a value");
            connectArgs << all[++i];
        } else if (a == "--ca-file" || a == "--timeout" || a == "--seconds") {
            if (i + 1 >= all.size()) return usage(a + " needs a value");
            const QString v = all[++i];
            bool ok = true;
            if (a == "--ca-file")
                caFile = v;
            else if (a == "--timeout")
                timeoutS = v.toInt(&ok);
            else
                seconds = v.toInt(&ok);
            if (!ok || timeoutS <= 0 || seconds < 0) return usage("bad value for " + a);
        } else if (a == "--help" || a == "-h") {
            usage({});
            return 0;
        } else if (a.startsWith("--") && a.size() > 2) {
            return usage("unknown option " + a);
        } else {
            positional << a;
        }
    }
    if (positional.size() < 2) return usage("missing command or address");
    // The JSON lines are the output; the library's own log lines only with --verbose.
    if (!verbose)
        QLoggingCategory::setFilterRules(QStringLiteral("parlivo.*.debug=false\nparlivo.*.info=false"));
    if (!caFile.isEmpty()) {
        QList<QSslCertificate> certs;
        QString error;
        if (!MediaConnection::loadCaFile(caFile, &certs, &error)) {
            emitLine({{"event", "fatal"}, {"reason", error}});
            return 2;
        }
        MediaConnection::setDefaultCaCertificates(certs);
    }
    Probe probe(positional[0], positional.mid(1), connectArgs, timeoutS * 1000, seconds, fast);
    const int early = probe.start();
    if (early >= 0) return early;
    return app.exec();
}
