#pragma once
// The application's one object for the web API requests (meeting-settings lookup, account creation),
// the e-mail check, and the device and layout questions the screens ask. Outcomes of the requests arrive
// later as exactly one DataLoaderEvent on the EventBus (none when the request could not be started).

#include <QObject>
#include <QString>
#include <QTransform>
#include <optional>

class Main : public QObject {
    Q_OBJECT
public:
    static constexpr int kSignupIdleTimeoutMs = 10000;
    static inline const QString INTERNET_CONNECTION_MESSAGE =
        QStringLiteral(QT_TR_NOOP("Please double-check your Internet connection. If you still can not sign "
                                  "up, please contact us for support."));

    static Main* getInstance();

    void loadMeetingInfo(const QString& meetingId);
    void signupUser(const QString& firstName, const QString& lastName, const QString& email,
                    const QString& password);
    static bool validateEmail(const QString& text);

    // The address of the settings lookup for a meeting ID: the ID is the value of `id`, percent-encoded,
    // so that text such as "1&id=2" or "#x" cannot change the request.
    static QUrl settingsUrl(const QString& meetingId);
    static QUrl signupUrl();

    bool isiPad() const;
    bool isPad3() const;
    bool isAndroid() const;
    bool isPortraitView() const;
    double convertToApplicationDPI(double length) const;
    double getStageWidth() const;
    double getStageHeight() const;

    // The zoom-and-pan container's last saved view state.
    double gestureWidth = 0;
    double gestureHeight = 0;
    double gestureAreaX = 0;
    double gestureAreaY = 0;
    std::optional<QTransform> gestureMatrix;

private:
    Main();
};
