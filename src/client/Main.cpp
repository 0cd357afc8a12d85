#include "Main.h"

#include "control/event/DataLoaderEvent.h"
#include "platform/DeviceInfo.h"
#include "platform/HttpClient.h"
#include "platform/Settings.h"
#include "utilities/JoinTiming.h"
#include "utilities/ParametersManager.h"
#include "utilities/logging/SimpleLogger.h"

#include <QRegularExpression>
#include <QUrl>

namespace {

QUrl apiUrl(const QString& path) {
    QString base = platform::Settings::instance().webApiUrl();
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    return QUrl(base + path, QUrl::StrictMode);
}

void dispatchResult(const QString& type, const QString& message) {
    DataLoaderEvent event(type);
    event.message = message;
    event.dispatch();
}

} // namespace

Main::Main() = default;

Main* Main::getInstance() {
    static Main* instance = new Main();
    return instance;
}

QUrl Main::settingsUrl(const QString& meetingId) {
    QUrl url = apiUrl(QStringLiteral("/api/parlivo/get_settings"));
    url.setQuery(QStringLiteral("id=") + QString::fromLatin1(QUrl::toPercentEncoding(meetingId)),
                 QUrl::StrictMode);
    return url;
}

QUrl Main::signupUrl() {
    QUrl url = apiUrl(QStringLiteral("/api/parlivo/externalsystem/index"));
    url.setQuery(QStringLiteral("API=CreateAccount"));
    return url;
}

void Main::loadMeetingInfo(const QString& meetingId) {
    const QUrl url = settingsUrl(meetingId);
    const quint64 id = platform::HttpClient::instance().get(url, this, [](const platform::HttpResult& r) {
        if (!r.ok) {
            SimpleLogger::log(QStringLiteral("settings lookup failed: ") + r.error);
            dispatchResult(DataLoaderEvent::FAILURE_ID, tr(qUtf8Printable(INTERNET_CONNECTION_MESSAGE)));
            return;
        }
        const QString text = r.text();
        if (text.contains(QLatin1String("errors")) || text.contains(QLatin1String("Error"))) {
            dispatchResult(DataLoaderEvent::FAILURE_ID, text);
            return;
        }
        JoinTiming::markLookupAnswer();
        // merged before the event goes out, so that listeners already see the new parameters
        DataLoaderEvent event(DataLoaderEvent::SUCCESS);
        event.message = text;
        ParametersManager::setParamsFromQueryString(text);
        event.dispatch();
    });
    if (id == 0) SimpleLogger::log(QStringLiteral("settings lookup could not be started"));
}

void Main::signupUser(const QString& firstName, const QString& lastName, const QString& email,
                      const QString& password) {
    const platform::HttpFields fields{{QStringLiteral("iid"), QStringLiteral("54")},
                                      {QStringLiteral("gid"), QStringLiteral("49")},
                                      {QStringLiteral("AdCode"), QStringLiteral("iOS")},
                                      {QStringLiteral("SendMessage"), QStringLiteral("1")},
                                      {QStringLiteral("FirstName"), firstName},
                                      {QStringLiteral("LastName"), lastName},
                                      {QStringLiteral("Email"), email},
                                      {QStringLiteral("Username"), email},
                                      {QStringLiteral("Password"), password},
                                      {QStringLiteral("Submit"), QStringLiteral("Submit")}};
    const quint64 id = platform::HttpClient::instance().postForm(
        signupUrl(), fields, kSignupIdleTimeoutMs, this, [](const platform::HttpResult& r) {
            if (!r.ok) {
                SimpleLogger::log(QStringLiteral("account request failed: ") + r.error);
                dispatchResult(DataLoaderEvent::FAILURE_ID, tr(qUtf8Printable(INTERNET_CONNECTION_MESSAGE)));
                return;
            }
            const QString text = r.text();
            if (text.contains(QLatin1String("ERROR"))) {
                dispatchResult(DataLoaderEvent::FAILURE_ID, text);
                return;
            }
            DataLoaderEvent event(DataLoaderEvent::SUCCESS);
            event.message =
                text.contains(QLatin1Char('|')) ? text.section(QLatin1Char('|'), 1, 1) : QString();
            ParametersManager::setParamsFromQueryString(text);
            event.dispatch();
        });
    if (id == 0) SimpleLogger::log(QStringLiteral("account request could not be started"));
}

bool Main::validateEmail(const QString& text) {
    static const QRegularExpression pattern(
        QStringLiteral("\\A[A-Za-z0-9][A-Za-z0-9._-]*@([A-Za-z0-9][A-Za-z0-9._-]*\\.)+[A-Za-z]{2,4}\\z"));
    return pattern.match(text).hasMatch();
}

bool Main::isiPad() const {
    const double dpi = platform::DeviceInfo::instance().screenDpi();
    return dpi == 132 || dpi == 264;
}

bool Main::isPad3() const {
    return platform::DeviceInfo::instance().screenDpi() == 264;
}

bool Main::isAndroid() const {
    return platform::DeviceInfo::instance().versionText().startsWith(QLatin1String("AND"));
}

bool Main::isPortraitView() const {
    return platform::DeviceInfo::isPortrait(platform::DeviceInfo::instance().orientation());
}

double Main::convertToApplicationDPI(double length) const {
    return length * platform::DeviceInfo::instance().applicationDpi() / 320.0;
}

double Main::getStageWidth() const {
    return platform::DeviceInfo::instance().stageSize().width();
}

double Main::getStageHeight() const {
    return platform::DeviceInfo::instance().stageSize().height();
}
