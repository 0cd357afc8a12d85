#pragma once
// The VoIP phone manager as the rest of the client sees it: place a call into the conference over the
// VoIP media server, mute, turn the call's sound up or down, send touch tones, hang up. The operations
// marked "server call" are the methods the VoIP media server calls on the client.

#include <QString>
#include <QVariant>
#include <QVariantList>

class IVoipManager {
public:
    virtual ~IVoipManager() = default;

    // Sends the touch tones that ask the conference for its head count.
    virtual void countConferenceParticipants() = 0;
    virtual void makeCall(const QString& number, const QString& account, const QVariant& obj) = 0;
    // Server call: a status message.
    virtual void onStatus(const QVariantList& values) = 0;
    // Ends the call and the connection.
    virtual void hangup() = 0;
    // Opens the VoIP connection.
    virtual void connect() = 0;
    // 0 silent to 1 full.
    virtual void setIncomingVolume(double volume) = 0;
    virtual void muteMicrophone(bool mute) = 0;
    // Server calls.
    virtual void connected(const QString& value) = 0;
    virtual void onMakeCall(const QString& a, const QString& b, const QString& c) = 0;
    // The call with this ID is attached to this client; an empty ID detaches it.
    virtual void onAttach(const QString& uuid) = 0;
    virtual void onHangup(const QString& a, const QString& b) = 0;
    virtual void close() = 0;
    virtual void callState(const QString& a, const QString& b) = 0;
};
