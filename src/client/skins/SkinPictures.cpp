#include "skins/SkinPictures.h"

#include <QHash>
#include <QQmlEngine>

namespace {

const QString kButtons = QStringLiteral("qrc:/assets/mobile/buttons/");
const QString kCallouts = QStringLiteral("qrc:/assets/mobile/callout/");

const QHash<QString, QString>& pictures() {
    static const QHash<QString, QString> table = [] {
        QHash<QString, QString> t;
        for (const QString& name : SkinPictures::buttonNames()) {
            t.insert(SkinPictures::key(QStringLiteral("upState"), name, QStringLiteral("160")),
                     kButtons + name + QStringLiteral("-up.png"));
            t.insert(SkinPictures::key(QStringLiteral("upState"), name, QStringLiteral("320")),
                     kButtons + name + QStringLiteral("-up@2x.png"));
            t.insert(SkinPictures::key(QStringLiteral("downState"), name, QStringLiteral("160")),
                     kButtons + name + QStringLiteral("-down.png"));
            t.insert(SkinPictures::key(QStringLiteral("downState"), name, QStringLiteral("320")),
                     kButtons + name + QStringLiteral("-down@2x.png"));
        }
        return t;
    }();
    return table;
}

const QHash<QString, QString>& calloutPictures() {
    static const QHash<QString, QString> table = [] {
        QHash<QString, QString> t;
        for (const QString& name : SkinPictures::calloutNames()) {
            t.insert(SkinPictures::key(QStringLiteral("upState"), name, QStringLiteral("160")),
                     kCallouts + name + QStringLiteral("-up.png"));
            t.insert(SkinPictures::key(QStringLiteral("downState"), name, QStringLiteral("160")),
                     kCallouts + name + QStringLiteral("-down.png"));
        }
        return t;
    }();
    return table;
}

QString stateKey(const QString& state) {
    return state == QLatin1String("down") ? QStringLiteral("downState") : QStringLiteral("upState");
}

} // namespace

SkinPictures* SkinPictures::instance() {
    static SkinPictures* p = new SkinPictures();
    return p;
}

SkinPictures* SkinPictures::create(QQmlEngine*, QJSEngine*) {
    SkinPictures* p = instance();
    QQmlEngine::setObjectOwnership(p, QQmlEngine::CppOwnership);
    return p;
}

const QStringList& SkinPictures::buttonNames() {
    static const QStringList names{QStringLiteral("JoinButton"),
                                   QStringLiteral("JoinButtonIPad"),
                                   QStringLiteral("SignUpButton"),
                                   QStringLiteral("SignUpButtonIPad"),
                                   QStringLiteral("AlertPanelButtonIPad"),
                                   QStringLiteral("SignupBackButton"),
                                   QStringLiteral("JoinButtonSPage"),
                                   QStringLiteral("InfoJoinButton"),
                                   QStringLiteral("InfoLeaveButton"),
                                   QStringLiteral("InfoLogoutButton"),
                                   QStringLiteral("InfoLogoutCancelButton")};
    return names;
}

const QStringList& SkinPictures::calloutNames() {
    static const QStringList names{QStringLiteral("ChatButton"), QStringLiteral("ContactsButton"),
                                   QStringLiteral("InfoButton")};
    return names;
}

QString SkinPictures::key(const QString& stateName, const QString& name, const QString& variant) {
    return stateName + name + variant;
}

QString SkinPictures::picture(const QString& key) {
    return pictures().value(key);
}

QString SkinPictures::buttonPicture(const QString& name, const QString& state, int applicationDpi) {
    if (name.isEmpty()) return {};
    const QString variant = applicationDpi >= 240 ? QStringLiteral("320") : QStringLiteral("160");
    return picture(key(stateKey(state), name, variant));
}

QString SkinPictures::calloutPicture(const QString& name, const QString& state) {
    if (name.isEmpty()) return {};
    return calloutPictures().value(key(stateKey(state), name, QStringLiteral("160")));
}

QString SkinPictures::signupActionBarPicture(int applicationDpi) {
    return applicationDpi >= 320 ? QStringLiteral("qrc:/assets/mobile/signup-action-bar@2x.png")
                                 : QStringLiteral("qrc:/assets/mobile/signup-action-bar.png");
}

int SkinPictures::toggleThumbSize(int applicationDpi) {
    if (applicationDpi >= 320) return 56;
    if (applicationDpi >= 240) return 42;
    return 28;
}

QVariantMap SkinPictures::audioButtonMetrics(int applicationDpi) {
    auto m = [](int gap, int pl, int pr, int pt, int pb, int w, int h) {
        return QVariantMap{{QStringLiteral("gap"), gap},          {QStringLiteral("paddingLeft"), pl},
                           {QStringLiteral("paddingRight"), pr},  {QStringLiteral("paddingTop"), pt},
                           {QStringLiteral("paddingBottom"), pb}, {QStringLiteral("width"), w},
                           {QStringLiteral("height"), h}};
    };
    if (applicationDpi >= 320) return m(10, 20, 20, 10, 10, 292, 86);
    if (applicationDpi >= 240) return m(7, 15, 15, 7, 7, 219, 64);
    return m(5, 10, 10, 5, 5, 146, 43);
}
