#pragma once
// The admin API: JSON over HTTP on a loopback address, for tests and the demo to drive the service.
// Every request needs "Authorization: Bearer <admin token>" (compared in constant time); answers are
// JSON objects, {"ok": true, ...} or {"ok": false, "error": "..."} with a 4xx status.
//
//   GET  /admin/status                        ports, meetings, calls
//   GET  /admin/meetings                      every meeting's state
//   GET  /admin/clients?meeting=D             the clients of a meeting
//   GET  /admin/chat?meeting=D                the chat history
//   GET  /admin/questions?meeting=D           the questions sent
//   POST /admin/chat          {meeting, content, name?}   a chat message as the host
//   POST /admin/block         {meeting, clientId}
//   POST /admin/unblock       {meeting, clientId}
//   POST /admin/presenter/start {meeting}
//   POST /admin/presenter/stop  {meeting}
//   POST /admin/pointer       {meeting, x, y}             thousandths of the screen, 0..1000
//   POST /admin/screen-size   {meeting, width, height}
//   POST /admin/drop          {meeting, clientId}         drops the client's connection
//   POST /admin/pings/stop    {meeting, clientId}
//   POST /admin/pings/resume  {meeting, clientId}
//   POST /admin/end           {meeting}                   endMeeting on every client, then closed
//   POST /admin/open          {meeting}                   an ended meeting lets clients in again
//   POST /admin/listeners/stop  {dropClients?: true}      media listeners off (clients dropped)
//   POST /admin/listeners/start
//   GET  /admin/weblog                        the web log endpoint's lines
//   GET  /admin/accounts                      accounts, without any password data
//   GET  /admin/calls                         phone calls with what was heard of each caller
//   GET  /admin/calls/recording?id=CALL       what a caller said, as an FLV file
// `meeting` is a directory such as "/demo/room"; it may be left out when there is one meeting.

#include <QByteArray>
#include <QJsonObject>
#include <QObject>
#include <QUrlQuery>
#include <memory>

class QHttpServer;

namespace service {

class Service;
class MeetingRoom;

class AdminApi : public QObject {
    Q_OBJECT
public:
    static constexpr qsizetype kMaxBodyBytes = 64 * 1024;

    struct Answer {
        int status = 200;
        QJsonObject json;
        QByteArray raw;         // instead of json when set
        QByteArray contentType; // for raw
    };

    explicit AdminApi(Service& service, QObject* parent = nullptr);
    ~AdminApi() override;

    quint16 listen(QString* error);
    quint16 port() const { return port_; }

    // One request without the HTTP layer (the HTTP server calls this; tests may too).
    Answer handle(const QByteArray& method, const QString& path, const QUrlQuery& query,
                  const QByteArray& authorization, const QByteArray& body);

private:
    Answer route(const QByteArray& method, const QString& path, const QUrlQuery& query,
                 const QJsonObject& body);
    MeetingRoom* meeting(const QUrlQuery& query, const QJsonObject& body, Answer* error) const;

    Service& service_;
    std::unique_ptr<QHttpServer> http_;
    quint16 port_ = 0;
};

} // namespace service
