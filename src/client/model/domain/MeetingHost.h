#pragma once
// The host of the current meeting as the settings describe it. It keeps nothing itself: every getter
// reads the parameter set at the moment of the call.

#include <QLatin1String>
#include <QObject>
#include <QString>

class MeetingHost : public QObject {
    Q_OBJECT
public:
    static constexpr QLatin1String DEFAULT_HOST_PHOTO_URL{"assets/host-default-icon.jpg"};
    static constexpr QLatin1String DEFAULT_HOST_LOGO_URL{"assets/corvani-logo.png"};

    explicit MeetingHost(QObject* parent = nullptr);

    Q_INVOKABLE QString getMeetingHostPhotoURL() const;
    Q_INVOKABLE QString getMeetingHostLogoURL() const;
    Q_INVOKABLE QString getMeetingHostName() const;
    Q_INVOKABLE QString getMeetingHostTitle() const;
};
