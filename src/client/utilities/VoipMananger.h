#pragma once
// The user's voice in the conference as a phone call over a second media connection: connect to the
// VoIP media server, ask it to make a call, publish the microphone on "publish", play the call's sound
// from "play", send touch tones and hang up. The manager is itself the client object of its
// connection and of its play stream.
//
// One manager for the whole run: getInstance() makes it on first use (through setStubMode()), and only
// setStubMode() makes another. The first VoipMananger makes AMF0 the default object encoding of every
// media connection created after it; each one prepares its microphone when it is made (the capture
// itself starts only while the microphone is published, and stops when the publish stream goes).

#include "utilities/IVoipManager.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>
#include <functional>
#include <memory>

#include "media/AudioPlayer.h"
#include "media/Microphone.h"
#include "rtmp/client/MediaConnection.h"
#include "rtmp/client/MediaStream.h"

class VoipMananger final : public QObject, public IVoipManager {
    Q_OBJECT
public:
    static constexpr int kMuteGain = 0;
    static constexpr int kGain = 50;
    static constexpr int kDefaultEchoPathMs = 128;
    static constexpr int kInitialMicIndex = 2;
    static inline const QString PLAY_STREAM = QStringLiteral("play");
    static inline const QString PUBLISH_STREAM = QStringLiteral("publish");

    // Makes the platform's echo-cancelling microphone, or nullptr when there is none.
    using MicrophoneFactory = std::function<media::Microphone*()>;

    // The one manager, made when there is none yet.
    static IVoipManager* getInstance();
    // The same, for holders that must not be left with a dangling pointer when setStubMode()
    // replaces the manager: the one they hold stays alive as long as they hold it.
    static std::shared_ptr<IVoipManager> sharedInstance();
    // Makes a new manager and installs it as the one: a StubIVoipManager for true, a VoipMananger
    // for false.
    static void setStubMode(bool stub = false);

    // Replaces the platform microphone (tests use a file source); an empty function restores it.
    static void setMicrophoneFactory(MicrophoneFactory factory);
    // Test support: forgets the manager, so that the next getInstance() makes a fresh one.
    static void resetForTests();

    ~VoipMananger() override;

    // ---- IVoipManager ----
    void countConferenceParticipants() override;
    void makeCall(const QString& number, const QString& account, const QVariant& obj) override;
    void hangup() override;
    void connect() override;
    void setIncomingVolume(double volume) override;
    void muteMicrophone(bool mute) override;

    // Server calls, reached by name from the VoIP media server.
    Q_INVOKABLE void onStatus(const QVariantList& values) override;
    Q_INVOKABLE void connected(const QString& value) override;
    Q_INVOKABLE void onMakeCall(const QString& a, const QString& b, const QString& c) override;
    Q_INVOKABLE void onAttach(const QString& uuid) override;
    Q_INVOKABLE void onHangup(const QString& a, const QString& b) override;
    Q_INVOKABLE void close() override;
    Q_INVOKABLE void callState(const QString& a, const QString& b) override;
    // Calls whose arguments fit none of the forms above are still accepted (and ignored, or for
    // onAttach read from the first argument), so that the server never sees an error for them.
    Q_INVOKABLE void connected(const QVariantList& args);
    Q_INVOKABLE void onMakeCall(const QVariantList& args);
    Q_INVOKABLE void onAttach(const QVariantList& args);
    Q_INVOKABLE void onHangup(const QVariantList& args);
    Q_INVOKABLE void callState(const QVariantList& args);

    // ---- state, for the screens' diagnostics and the tests ----
    rtmp::MediaConnection* netConnection() const { return netConnection_; }
    rtmp::MediaStream* incomingNetStream() const { return incomingNetStream_; }
    rtmp::MediaStream* outgoingNetStream() const { return outgoingNetStream_; }
    media::Microphone* mic() const { return mic_; }
    media::AudioPlayer* player() const { return player_; }
    int micIndex() const { return mic_index; }
    QString attachedUUID() const { return attachedUUID_; }
    bool makeCallWhenConnected() const { return makeCallWhenConnected_; }
    bool isConnected() const;
    // Where connect() goes: the voipConnectionURL parameter, else the VoIP media server setting.
    static QString connectionUrl();

private:
    VoipMananger();

    void setUpMicrophone();
    void setUpStreams();
    void attachMicrophone(rtmp::MediaStream* stream);
    void releaseOutgoing();
    void releaseIncoming();
    void disconnectFromServer();
    void forgetConnection();
    void netStatusHandler(const QVariantMap& info);

    QPointer<rtmp::MediaConnection> netConnection_;
    QPointer<rtmp::MediaStream> incomingNetStream_;
    QPointer<rtmp::MediaStream> outgoingNetStream_;
    QPointer<media::Microphone> mic_;
    QPointer<media::AudioPlayer> player_;
    int mic_index = kInitialMicIndex;
    QString attachedUUID_;
    bool makeCallWhenConnected_ = false;
};
