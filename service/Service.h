#pragma once
// The whole reference meeting service in one object: the RTMP server with its listeners (rtmp, rtmps,
// rtmpt), a MeetingRoom per configured meeting, the phone application, the web API and the admin API.
// Tests construct it in-process; the parlivo-service executable is a thin shell around it.

#include "AccountStore.h"
#include "ServerApplication.h"
#include "ServiceConfig.h"
#include "WebLog.h"

#include "rtmp/server/RtmpServer.h"

#include <QHash>
#include <QJsonObject>
#include <QObject>
#include <memory>

namespace service {

class AdminApi;
class MeetingRoom;
class PhoneApp;
class WebApi;

class Service : public QObject {
    Q_OBJECT
public:
    struct Ports {
        int rtmp = -1; // -1: not listening
        int rtmps = -1;
        int rtmpt = -1;
        int web = -1;
        int admin = -1;
    };

    explicit Service(ServiceConfig config, QObject* parent = nullptr);
    ~Service() override;

    // Loads the accounts and the media, opens every listener. False with the reason on failure (the
    // service is then unusable).
    bool start(QString* error);
    // Ends every connection and closes the listeners.
    void stop();

    const ServiceConfig& config() const { return config_; }
    Ports ports() const;
    // One line of JSON with the listeners' ports (null for those that are off): what the executable
    // prints on standard output once everything listens.
    QByteArray readyLine() const;

    rtmp::RtmpServer& server() { return *server_; }
    MeetingRoom* room(const QString& directory) const;
    MeetingRoom* roomByApp(const QString& app) const;
    QList<MeetingRoom*> rooms() const;
    PhoneApp& phone() { return *phone_; }
    WebLog& webLog() { return webLog_; }
    AccountStore& accounts() { return accounts_; }
    AdminApi& admin() { return *admin_; }

    // The settings the running media server decides (rtmpUrl, protocols, ports, connectionDelays,
    // stream names, voipConnectionURL), for what a meeting's configuration leaves out.
    QMap<QString, QString> liveSettings(const MeetingConfig& meeting) const;

    // Stops accepting media connections; with `dropClients` every connected client is dropped too, so
    // clients walk their lists until restartMediaListeners().
    void stopMediaListeners(bool dropClients);
    bool restartMediaListeners(QString* error);
    bool mediaListening() const;

signals:
    void started();

private:
    bool listenMedia(QString* error);
    // The application at a connection's path: a meeting room, the phone, or none.
    ServerApplication* application(const QString& app) const;
    void installHooks();

    ServiceConfig config_;
    WebLog webLog_;
    AccountStore accounts_;
    std::unique_ptr<rtmp::RtmpServer> server_;
    int rtmpListener_ = -1;
    int rtmpsListener_ = -1;
    int rtmptListener_ = -1;
    QHash<QString, MeetingRoom*> roomsByApp_;
    QList<MeetingRoom*> rooms_; // owned (children)
    std::unique_ptr<PhoneApp> phone_;
    std::unique_ptr<WebApi> web_;
    std::unique_ptr<AdminApi> admin_;
    bool running_ = false;
};

} // namespace service
