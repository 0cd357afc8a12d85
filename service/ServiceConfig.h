#pragma once
// The reference meeting service's configuration: one JSON file listing the meetings it hosts and the
// listeners it opens. Loading reports every problem with the JSON path that holds it.

#include <QHostAddress>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <optional>

namespace service {

struct TlsFiles {
    QString certificate; // PEM
    QString key;         // PEM
    bool isSet() const { return !certificate.isEmpty(); }
};

// A lookup ID and the role the web API grants with it.
struct Lookup {
    QString id;
    QString role = QStringLiteral("participant"); // participant | host | presenter
};

struct MeetingConfig {
    QString name;      // internal label, defaults to the directory
    QString directory; // media application path, begins with "/"
    QList<Lookup> lookups;
    // Values returned by the settings lookup, by parameter key; values are texts.
    QMap<QString, QString> settings;
    QString userPin;
    QString moderatorPin;
    int capacity = 100;
    QString presenterFlv; // looped as the shared screen, empty for none
    bool presenterAutoStart = false;
    int screenWidth = 1280;
    int screenHeight = 800;
    QString audioFlv; // looped as the conference audio, empty for none
    bool sendParticipantListCalls = false;
    // A client's "presenter" claim is granted only when the meeting says so; otherwise such a client
    // counts as a participant (the claim comes from the client and proves nothing).
    bool grantPresenter = false;
    int pointerIntervalMs = 200; // the built-in presenter's pointer records; 0: pointer stands still
};

// Clients count this long without a ping (`onClientConnectivityCheck`) as a lost connection.
inline constexpr int kClientLossSilenceMs = 20000;

struct ServiceConfig {
    QHostAddress mediaAddress = QHostAddress(QHostAddress::LocalHost);
    QString mediaHostName; // what rtmpUrl names; defaults to the address text
    int rtmpPort = 0;      // 0 picks a free port, -1 disables
    int rtmpsPort = -1;
    int rtmptPort = 0;
    TlsFiles mediaTls;

    QHostAddress webAddress = QHostAddress(QHostAddress::LocalHost);
    int webPort = 0;
    TlsFiles webTls; // without it the web API speaks plain HTTP (tests only)

    QHostAddress adminAddress = QHostAddress(QHostAddress::LocalHost);
    int adminPort = 0;
    QString adminToken;

    QString accountsFile;       // JSON file of accounts, created when missing
    int pingIntervalMs = 10000; // below kClientLossSilenceMs
    int bandwidthKbps = 5000;   // the figure `onBWDone` tells clients; nothing is measured
    // What all media peers together may make the service hold in buffers (input and output).
    int memoryBudgetMB = 256;
    // Peers of one address that have not connected yet (rtmp, rtmps), and tunnel sessions of one address.
    int maxPendingPerAddress = 32;
    int maxTunnelSessionsPerAddress = 32;
    int chatHistorySize = 200;
    int chatMaxCharacters = 500; // per message, in UTF-16 units
    int chatPerMinute = 60;      // per client, with a burst of chatBurst
    int chatBurst = 10;
    int webLogSize = 1000;
    QString phoneDirectory = QStringLiteral("/phone");
    QString phoneAudioFlv; // what a caller hears; defaults to the first meeting's audio
    QString phoneMeeting;  // the meeting a call on the bare phone path joins; default the first
    int maxPhoneCalls = 100;

    QList<MeetingConfig> meetings;

    // Parses `json`; relative file names are taken from `baseDir`. On failure returns nothing and fills
    // `errors` with one line per problem.
    static std::optional<ServiceConfig> parse(const QByteArray& json, const QString& baseDir,
                                              QStringList* errors);
    static std::optional<ServiceConfig> load(const QString& path, QStringList* errors);

    const MeetingConfig* meetingByLookup(const QString& id, QString* role = nullptr) const;
    const MeetingConfig* meetingByDirectory(const QString& directory) const;
};

} // namespace service
