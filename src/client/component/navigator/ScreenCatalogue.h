#pragma once
// The screens a stack can show, by name, and the QML type that draws each. Navigation names screens
// only through this table.

#include <QString>
#include <QStringList>
#include <QVariantMap>

class ScreenCatalogue {
public:
    static inline const QString LOGIN = QStringLiteral("LoginView");
    static inline const QString SIGNUP = QStringLiteral("SignupView");
    static inline const QString MEETING = QStringLiteral("MeetingView");
    static inline const QString INFO = QStringLiteral("InfoView");
    static inline const QString PARTICIPANTS = QStringLiteral("ParticipantView");
    static inline const QString CHAT = QStringLiteral("ChatView");

    struct Entry {
        QString typeName;
        QVariantMap properties; // set on the screen when it is made
    };

    ScreenCatalogue() = delete;

    static QStringList screenNames();
    // Empty typeName for a name that is no screen.
    static Entry resolve(const QString& screenName);
};
