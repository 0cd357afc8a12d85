#pragma once
// The service's web API on a loopback port, answering what the test chooses and recording each request.
// While it exists the application's web API address points at it.

#include <QByteArray>
#include <QHttpServer>
#include <QHttpServerResponder>
#include <QList>
#include <QStringList>
#include <memory>
#include <vector>

namespace testsupport {

class FakeWebApi {
public:
    FakeWebApi();
    QString baseUrl() const;
    // Sets the answer of both paths.
    void answerAll(const QByteArray& answer) { settingsAnswer = signupAnswer = answer; }
    // While held, requests are recorded but not answered, so a test can look at the client while it
    // waits; release() sends the held answers (each chosen when its request came).
    void hold() { holding_ = true; }
    void release();
    int heldCount() const { return int(held_.size()); }

    QHttpServer http;
    quint16 port = 0;
    // /api/parlivo/get_settings
    QByteArray settingsAnswer;
    QStringList settingsQueries;
    // POST /api/parlivo/externalsystem/index
    QByteArray signupAnswer;
    QStringList signupQueries;
    QList<QByteArray> signupBodies;

private:
    void answer(QHttpServerResponder&& responder, const QByteArray& body);
    struct Held {
        std::shared_ptr<QHttpServerResponder> responder;
        QByteArray body;
    };
    bool holding_ = false;
    std::vector<Held> held_;
};

} // namespace testsupport
