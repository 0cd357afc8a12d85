#pragma once
// The service's web API on a loopback port, answering what the test chooses and recording each request.
// While it exists the application's web API address points at it.

#include <QByteArray>
#include <QHttpServer>
#include <QList>
#include <QStringList>

namespace testsupport {

class FakeWebApi {
public:
    FakeWebApi();
    QString baseUrl() const;
    // Sets the answer of both paths.
    void answerAll(const QByteArray& answer) { settingsAnswer = signupAnswer = answer; }

    QHttpServer http;
    quint16 port = 0;
    // /api/parlivo/get_settings
    QByteArray settingsAnswer;
    QStringList settingsQueries;
    // POST /api/parlivo/externalsystem/index
    QByteArray signupAnswer;
    QStringList signupQueries;
    QList<QByteArray> signupBodies;
};

} // namespace testsupport
