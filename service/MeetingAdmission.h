#pragma once
// Who is let into one meeting and with which role, from the six connect texts (address, attendee name,
// host id, moderator PIN, role, user PIN). The user PIN must match; a "host" claim needs the moderator
// PIN as well, and a wrong one is a rejection, not a demotion. "presenter" is granted only when the
// meeting's configuration allows it; anything else is a participant. Failed attempts are counted per
// peer address and a peer that keeps guessing is turned away for a while. Past the meeting's capacity
// a client is let in only to be told so; hosts always get in.

#include "ServiceConfig.h"

#include "rtmp/amf/AmfValue.h"

#include <QString>
#include <map>

namespace service {

// A token bucket: `burst` at once, then `perMinute` spread over each minute.
class RateLimit {
public:
    RateLimit(double burst = 1, double perMinute = 60);
    bool take();

private:
    double tokens_;
    double burst_;
    double perMs_;
    qint64 lastMs_;
};

// Equality of two secrets in a time that does not depend on where they differ.
bool secretsEqual(const QString& a, const QString& b);

// "address:port" without the port.
QString peerAddress(const QString& peerName);

struct AdmissionVerdict {
    bool admitted = false;
    QString reason;        // for the client, when not admitted
    QString peer;          // the peer's address
    QString name;          // cleaned, never empty
    QString mode;          // host, presenter or participant
    QString asked;         // the role the client asked for
    bool overflow = false; // past the capacity: told and kept apart
};

class MeetingAdmission {
public:
    MeetingAdmission(const MeetingConfig& meeting, int maxNameCharacters);

    // `attendeesPresent` counts the places taken (hosts take none). Logs why a client is turned away
    // (never a PIN, nor its length).
    AdmissionVerdict decide(quint64 sessionId, const QString& peerName,
                            const QList<rtmp::AmfValue>& arguments, int attendeesPresent);

private:
    bool guardAllows(const QString& peer);
    void countFailure(const QString& peer);

    const MeetingConfig& meeting_;
    int maxNameCharacters_;
    std::map<QString, RateLimit> failures_; // failed admissions per peer address
};

} // namespace service
