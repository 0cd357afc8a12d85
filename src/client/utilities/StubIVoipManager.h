#pragma once
// A VoIP manager that does nothing at all: no connection, no microphone, no sound.

#include "utilities/IVoipManager.h"

class StubIVoipManager final : public IVoipManager {
public:
    void countConferenceParticipants() override {}
    void makeCall(const QString&, const QString&, const QVariant&) override {}
    void onStatus(const QVariantList&) override {}
    void hangup() override {}
    void connect() override {}
    void setIncomingVolume(double) override {}
    void muteMicrophone(bool) override {}
    void connected(const QString&) override {}
    void onMakeCall(const QString&, const QString&, const QString&) override {}
    void onAttach(const QString&) override {}
    void onHangup(const QString&, const QString&) override {}
    void close() override {}
    void callState(const QString&, const QString&) override {}
};
