#pragma once
// A live play or publish stream on a MediaConnection.
//
// Life: the stream asks the server for a stream id (createStream) as soon as its connection is
// connected - at once, or at the connection's success when it is made earlier. play() and publish()
// wait for that id and go out right after it. The stream belongs to the connection's session that
// gave it its id: when that session ends (closed, lost, replaced by a new connect) the stream is over,
// and whatever is asked of it later is dropped with a log line; make a new stream on the next
// connection. close() ends playing or publishing (closeStream, then deleteStream) and leaves the
// stream usable: a later play() or publish() asks for a new id.
//
// Playing: play(name, start) with start -2 (live or recorded, the default) or -1 (live only), then
// SetBufferLength with the buffer time. Audio and video messages go to the sink (timestamp + FLV tag
// body) unless receiveAudio(false) / receiveVideo(false); data messages (types 18 and 15: onMetaData
// and any other handler name) reach the client object by handler name under the rules of
// ClientObjectDispatch.h, and the dataReceived signal. "onStatus" from the server becomes a status
// report with the NetStream codes ("NetStream.Play.Start", "NetStream.Play.PublishNotify", ...).
// A createStream the server refuses is reported as "NetStream.Failed" (level "error").
//
// Publishing: publish(name) as a live stream; then sendAudio / sendVideo (FLV tag bodies) and
// sendMetaData ("@setDataFrame" "onMetaData" with an ECMA array, as AMF0 data so every player
// reads it). Media sent before publish() is dropped.

#include "rtmp/MediaSink.h"
#include "rtmp/amf/AmfValue.h"
#include "rtmp/client/MediaConnection.h"
#include "rtmp/wire/RtmpMessage.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

namespace rtmp {

struct UserControl;

class MediaStream : public QObject {
    Q_OBJECT
public:
    enum class State {
        Waiting,  // for the connection to succeed
        Creating, // createStream sent
        Ready,    // has a stream id, neither playing nor publishing
        Playing,
        Publishing,
        Closed, // after close() or a refused createStream; play()/publish() ask for a new id
        Ended,  // its session ended (or its connection is gone): does nothing more
    };
    static constexpr int kPlayLiveOrRecorded = -2;
    static constexpr int kPlayLiveOnly = -1;

    explicit MediaStream(MediaConnection* connection, QObject* parent = nullptr);
    // Ends playing/publishing on the wire when the connection is still up; emits nothing.
    ~MediaStream() override;

    MediaConnection* connection() const { return connection_; }
    State state() const { return state_; }
    quint32 streamId() const { return streamId_; }
    QString name() const { return name_; }

    void play(const QString& name, int start = kPlayLiveOrRecorded);
    void publish(const QString& name);
    void close();

    // Seconds (>= 0); sent as SetBufferLength in milliseconds while playing.
    void setBufferTime(double seconds);
    double bufferTime() const { return bufferTime_; }
    void receiveAudio(bool on);
    void receiveVideo(bool on);
    bool isReceivingAudio() const { return receiveAudio_; }
    bool isReceivingVideo() const { return receiveVideo_; }
    // 0 (silent) .. 1 (full); kept and handed to the sink.
    void setVolume(double volume);
    double volume() const { return volume_; }

    // Not owned; it must outlive the stream or be unset first.
    void setSink(MediaSink* sink);
    MediaSink* sink() const { return sink_; }
    void setClient(QObject* client) { client_ = client; }
    QObject* client() const { return client_; }

    // Publishing only; false when dropped.
    bool sendAudio(quint32 timestampMs, const QByteArray& flvTagBody);
    bool sendVideo(quint32 timestampMs, const QByteArray& flvTagBody);
    bool sendMetaData(const QVariantMap& metaData);
    // An Object or ECMA array, in its own member order.
    bool sendMetaData(const AmfValue& metaData);
    // Any other data message (type 18) with a handler name.
    bool sendData(const QString& handler, const QVariantList& arguments);

    quint64 audioMessagesReceived() const { return audioReceived_; }
    quint64 videoMessagesReceived() const { return videoReceived_; }

signals:
    void status(const QVariantMap& info);
    void dataReceived(const QString& handler, const QVariantList& arguments);

private:
    friend class MediaConnection;
    enum class Intent { None, Play, Publish };

    // From the connection.
    void connectionReady();
    void connectionEnded(bool connectionGone = false);
    void handleCommand(const QString& name, const AmfValue& commandObject, const QList<AmfValue>& args);
    void handleData(const QList<AmfValue>& values);
    void handleMedia(const RtmpMessage& message);
    void handleUserControl(const UserControl& event);

    void requestStreamId();
    void onStreamId(quint64 generation, const QVariant& result);
    void onStreamIdRefused(quint64 generation, const QVariantMap& info);
    void sendIntent();
    void sendBufferLength();
    bool alive(const char* what);
    bool sendMedia(quint8 type, quint32 timestampMs, const QByteArray& body);
    bool sendCommand(const QString& name, const QList<AmfValue>& args);
    void forgetStreamId();

    QPointer<MediaConnection> connection_;
    State state_ = State::Waiting;
    quint64 generation_ = 0; // the session that gave the id
    quint32 streamId_ = 0;
    Intent intent_ = Intent::None;
    QString name_;
    int playStart_ = kPlayLiveOrRecorded;
    double bufferTime_ = 0.1;
    bool receiveAudio_ = true;
    bool receiveVideo_ = true;
    double volume_ = 1.0;
    MediaSink* sink_ = nullptr;
    QPointer<QObject> client_;
    quint64 audioReceived_ = 0;
    quint64 videoReceived_ = 0;
};

} // namespace rtmp
