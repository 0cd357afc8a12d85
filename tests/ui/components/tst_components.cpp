// The visual components and skins: picture sets by name, state and density, the placeholder field,
// the button with a busy indicator, the link's states, the count badge, the background and the splash
// choice, each through real QML items in an offscreen window where the look matters.

#include "EventLoop.h"
#include "ScreenHost.h"
#include "UiInput.h"

#include "component/Device.h"
#include "component/background/Background.h"
#include "component/splash/SplashScreen.h"
#include "component/text/CCustomTextInput.h"
#include "skins/MultiDensityBitmapSource.h"
#include "skins/SkinPictures.h"
#include "skins/TextStyles.h"

#include <QQmlExtensionPlugin>
#include <QtTest>

Q_IMPORT_QML_PLUGIN(ParlivoPlugin)

using platform::Orientation;

class TestComponents : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { testsupport::initTestProgram(); }
    void init() { testsupport::resetState(); }

    void buttonPictures_data();
    void buttonPictures();
    void calloutAndBarPictures_data();
    void calloutAndBarPictures();
    void multiDensityChoice_data();
    void multiDensityChoice();
    void textStyleSizes_data();
    void textStyleSizes();
    void placeholderField();
    void placeholderFieldFilledByCode();
    void buttonSkinChangeSwitchesPictureAtOnce();
    void spinnerFollowsFlag();
    void linkStates();
    void calloutBadge();
    void backgroundGradientFollowsOrientation();
    void audioButtonLooksTheSamePressed();
    void splashChoice_data();
    void splashChoice();
};

// ---- decisions ----

void TestComponents::buttonPictures_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("state");
    QTest::addColumn<int>("dpi");
    QTest::addColumn<QString>("picture");
    const QString dir = "qrc:/assets/mobile/buttons/";
    QTest::newRow("up at 320 takes the 320 picture") << "JoinButton"
                                                     << "up" << 320 << dir + "JoinButton-up@2x.png";
    QTest::newRow("240 takes the 320 picture too") << "JoinButton"
                                                   << "down" << 240 << dir + "JoinButton-down@2x.png";
    QTest::newRow("160 takes the 160 picture") << "SignUpButtonIPad"
                                               << "down" << 160 << dir + "SignUpButtonIPad-down.png";
    QTest::newRow("disabled shows the up picture")
        << "AlertPanelButtonIPad"
        << "disabled" << 160 << dir + "AlertPanelButtonIPad-up.png";
    QTest::newRow("any other state shows up") << "InfoLeaveButton"
                                              << "selected" << 320 << dir + "InfoLeaveButton-up@2x.png";
    QTest::newRow("empty name finds nothing") << ""
                                              << "up" << 320 << "";
    QTest::newRow("unknown name finds nothing") << "NoSuchButton"
                                                << "up" << 320 << "";
    QTest::newRow("a callout name is no button set") << "ChatButton"
                                                     << "up" << 160 << "";
}

void TestComponents::buttonPictures() {
    QFETCH(QString, name);
    QFETCH(QString, state);
    QFETCH(int, dpi);
    QFETCH(QString, picture);
    QCOMPARE(SkinPictures::buttonPicture(name, state, dpi), picture);
    if (!picture.isEmpty())
        QVERIFY2(QFile::exists(picture.mid(3)), qPrintable(picture)); // the picture is packaged
}

void TestComponents::calloutAndBarPictures_data() {
    QTest::addColumn<QString>("picture");
    QTest::addColumn<QString>("expected");
    QTest::newRow("callout at 320 keeps 160")
        << SkinPictures::calloutPicture("ChatButton", "up") << "qrc:/assets/mobile/callout/ChatButton-up.png";
    QTest::newRow("callout down") << SkinPictures::calloutPicture("InfoButton", "down")
                                  << "qrc:/assets/mobile/callout/InfoButton-down.png";
    QTest::newRow("callout unknown") << SkinPictures::calloutPicture("JoinButton", "up") << "";
    QTest::newRow("sign-up bar at 320")
        << SkinPictures::signupActionBarPicture(320) << "qrc:/assets/mobile/signup-action-bar@2x.png";
    QTest::newRow("sign-up bar at 240 is 1x")
        << SkinPictures::signupActionBarPicture(240) << "qrc:/assets/mobile/signup-action-bar.png";
    QTest::newRow("sign-up bar at 160")
        << SkinPictures::signupActionBarPicture(160) << "qrc:/assets/mobile/signup-action-bar.png";
    QTest::newRow("thumb 320") << QString::number(SkinPictures::toggleThumbSize(320)) << "56";
    QTest::newRow("thumb 240") << QString::number(SkinPictures::toggleThumbSize(240)) << "42";
    QTest::newRow("thumb 160") << QString::number(SkinPictures::toggleThumbSize(160)) << "28";
}

void TestComponents::calloutAndBarPictures() {
    QFETCH(QString, picture);
    QFETCH(QString, expected);
    QCOMPARE(picture, expected);
    if (expected.startsWith("qrc:")) QVERIFY(QFile::exists(expected.mid(3)));
}

void TestComponents::multiDensityChoice_data() {
    QTest::addColumn<int>("dpi");
    QTest::addColumn<QString>("picked");
    QTest::addColumn<QString>("chosen");
    QTest::newRow("160") << 160 << "a/b.png"
                         << "s160";
    QTest::newRow("240") << 240 << "a/b@2x.png"
                         << "s240";
    QTest::newRow("320") << 320 << "a/b@2x.png"
                         << "s320";
}

void TestComponents::multiDensityChoice() {
    QFETCH(int, dpi);
    QFETCH(QString, picked);
    QFETCH(QString, chosen);
    QCOMPARE(MultiDensityBitmapSource::pick("a/b.png", dpi), picked);
    QCOMPARE(MultiDensityBitmapSource::choose("s160", "s240", "s320", dpi), chosen);
    QCOMPARE(MultiDensityBitmapSource::twoX("x.y/name"), QString("x.y/name@2x"));
}

void TestComponents::textStyleSizes_data() {
    QTest::addColumn<QString>("style");
    QTest::addColumn<int>("dpi");
    QTest::addColumn<double>("pixels");
    QTest::newRow("design units at 320") << "arialFontWhite38Bold" << 320 << 38.0;
    QTest::newRow("design units at 160") << "helveticaFontWhite24" << 160 << 12.0;
    QTest::newRow("tablet style is fixed") << "helveticaFontWhite24Ipad" << 240 << 14.0;
}

void TestComponents::textStyleSizes() {
    QFETCH(QString, style);
    QFETCH(int, dpi);
    QFETCH(double, pixels);
    QVERIFY(TextStyles::has(style));
    QCOMPARE(TextStyles::pixelSize(style, dpi), pixels);
}

// ---- the placeholder field ----

void TestComponents::placeholderField() {
    testsupport::QmlWindow w(
        "Column { CustomTextInput { objectName: 'plain'; width: 400; height: 60; defaultText: 'Your Name' }\n"
        "  CustomTextInput { objectName: 'secret'; width: 400; height: 60; defaultText: 'Password';"
        " displayAsPassword: true } }");
    auto* plain = testsupport::find(&w.view, "plain");
    auto* secret = testsupport::find(&w.view, "secret");
    QVERIFY(plain && secret);
    auto behaviour = [](QQuickItem* f) { return f->property("behaviour").value<CCustomTextInput*>(); };
    // empty and unfocused: the placeholder, in its style, unmasked
    QCOMPARE(plain->property("text").toString(), QString("Your Name"));
    QCOMPARE(behaviour(plain)->currentStyleName(), QString("fieldPlaceholder"));
    QVERIFY(CCustomTextInput::isEmptyField(plain));
    QCOMPARE(secret->property("text").toString(), QString("Password"));
    QVERIFY(!behaviour(secret)->masked());

    w.view.requestActivate();
    QVERIFY(QTest::qWaitForWindowActive(&w.view));
    testsupport::typeInto(&w.view, secret, "hunter2");
    QCOMPARE(secret->property("text").toString(), QString("hunter2"));
    QVERIFY(behaviour(secret)->masked());
    QCOMPARE(behaviour(secret)->currentStyleName(), QString("fieldText"));
    QVERIFY(!CCustomTextInput::isEmptyField(secret));

    // the focus moves on: the typed text stays masked, the other field clears its placeholder
    testsupport::tap(&w.view, plain);
    QVERIFY(behaviour(secret)->masked());
    QCOMPARE(plain->property("text").toString(), QString(""));
    QCOMPARE(behaviour(plain)->currentStyleName(), QString("fieldText"));
    // nothing typed: the placeholder comes back when the focus leaves
    testsupport::tap(&w.view, secret);
    QCOMPARE(plain->property("text").toString(), QString("Your Name"));
    QCOMPARE(behaviour(plain)->currentStyleName(), QString("fieldPlaceholder"));
    // text equal to the placeholder counts as empty
    QVERIFY(CCustomTextInput::isEmptyText("Your Name", "Your Name"));
    QVERIFY(CCustomTextInput::isEmptyText("", "Your Name"));
    QVERIFY(!CCustomTextInput::isEmptyText("Ann", "Your Name"));
}

void TestComponents::placeholderFieldFilledByCode() {
    testsupport::QmlWindow w(
        "CustomTextInput { objectName: 'f'; width: 400; height: 60; defaultText: 'Meeting ID' }");
    auto* f = testsupport::find(&w.view, "f");
    auto* b = f->property("behaviour").value<CCustomTextInput*>();
    f->setProperty("text", "4711");
    QCOMPARE(b->currentStyleName(), QString("fieldText"));
    QVERIFY(!b->showingPlaceholder());
    f->setProperty("text", "");
    QCOMPARE(f->property("text").toString(), QString("Meeting ID"));
    QVERIFY(b->showingPlaceholder());
}

// ---- buttons ----

void TestComponents::buttonSkinChangeSwitchesPictureAtOnce() {
    testsupport::QmlWindow w("BaseButton { objectName: 'b'; text: 'Join'; buttonSkin: 'JoinButton' }");
    auto* b = testsupport::find(&w.view, "b");
    auto* picture = testsupport::find(&w.view, "buttonPicture");
    QVERIFY(b && picture);
    QCOMPARE(picture->property("source").toUrl().toString(),
             QString("qrc:/assets/mobile/buttons/JoinButton-up@2x.png"));
    QCOMPARE(b->implicitWidth(), 562.0); // follows the picture
    b->setProperty("buttonSkin", "InfoLeaveButton");
    QCOMPARE(picture->property("source").toUrl().toString(),
             QString("qrc:/assets/mobile/buttons/InfoLeaveButton-up@2x.png"));
    QTest::mousePress(&w.view, Qt::LeftButton, {}, b->mapToScene(QPointF(20, 20)).toPoint());
    QCOMPARE(picture->property("source").toUrl().toString(),
             QString("qrc:/assets/mobile/buttons/InfoLeaveButton-down@2x.png"));
    QTest::mouseRelease(&w.view, Qt::LeftButton, {}, b->mapToScene(QPointF(20, 20)).toPoint());
    // the shadow copy sits 2 units above the label, below it with shadowBottom
    auto* skin = b->property("skin").value<QQuickItem*>();
    auto* label = skin->property("label").value<QQuickItem*>();
    auto* shadow = skin->property("labelShadow").value<QQuickItem*>();
    QCOMPARE(shadow->y(), label->y() - 2);
    b->setProperty("shadowBottom", true);
    QCOMPARE(shadow->y(), label->y() + 2);
}

void TestComponents::spinnerFollowsFlag() {
    testsupport::QmlWindow w(
        "ButtonWithSpinner { objectName: 'b'; text: 'Join'; buttonSkin: 'JoinButton'; width: 562 }");
    auto* b = testsupport::find(&w.view, "b");
    auto* spinner = testsupport::find(&w.view, "busyIndicator");
    QVERIFY(b && spinner);
    QVERIFY(!spinner->isVisible());
    b->setProperty("showSpinner", true);
    QVERIFY(spinner->isVisible());
    QVERIFY(b->isEnabled());
    // 40 x 40, vertically centred, ending 20 before the right edge
    QCOMPARE(spinner->width(), 40.0);
    QCOMPARE(spinner->x() + spinner->width(), b->width() - 20);
    QCOMPARE(spinner->y() + spinner->height() / 2, b->height() / 2);
    b->setProperty("showSpinner", false);
    QVERIFY(!spinner->isVisible());
}

void TestComponents::linkStates() {
    testsupport::QmlWindow w(
        "Item { LinkButton { objectName: 'l'; x: 100; y: 100; text: 'Privacy Policy' } }", QSize(600, 400));
    auto* l = testsupport::find(&w.view, "l");
    auto* skin = l->property("skin").value<QQuickItem*>();
    auto* underline = testsupport::find(&w.view, "underlineOver");
    QTest::mouseMove(&w.view, QPoint(5, 5));
    QTRY_COMPARE(skin->state(), QString("up"));
    QTRY_COMPARE(underline->width(), 0.0);
    const QPoint middle = l->mapToScene(QPointF(l->width() / 2, l->height() / 2)).toPoint();
    QTest::mouseMove(&w.view, middle);
    QTRY_COMPARE(skin->state(), QString("over"));
    QTRY_COMPARE(
        underline->width(),
        l->property("skin").value<QQuickItem*>()->property("labelDisplay").value<QQuickItem*>()->width());
    QTest::mousePress(&w.view, Qt::LeftButton, {}, middle);
    QCOMPARE(skin->state(), QString("down"));
    QCOMPARE(skin->property("styleName").toString(), QString("downStyle"));
    QTest::mouseRelease(&w.view, Qt::LeftButton, {}, middle);
    l->setEnabled(false);
    QCOMPARE(skin->state(), QString("disabled"));
    QCOMPARE(skin->property("styleName").toString(), QString("disabledStyle"));
}

void TestComponents::calloutBadge() {
    testsupport::QmlWindow w(
        "CustomCalloutButton { objectName: 'c'; x: 100; y: 100; buttonSkin: 'ChatButton' }", QSize(400, 400));
    auto* c = testsupport::find(&w.view, "c");
    auto* badge = testsupport::find(&w.view, "badgeDisplay");
    QVERIFY(c && badge);
    QVERIFY(!badge->isVisible()); // hidden when created
    auto* text = badge->property("textDisplay").value<QQuickItem*>();
    QSignalSpy textChanges(text, SIGNAL(textChanged(QString)));
    c->setProperty("badgeText", "3");
    QVERIFY(badge->isVisible());
    QCOMPARE(text->property("text").toString(), QString("3"));
    c->setProperty("badgeText", "3");
    QCOMPARE(textChanges.count(), 1); // the same value again does nothing
    c->setProperty("badgeText", "");
    QVERIFY(!badge->isVisible());
    // centred on the bottom-right corner
    c->setProperty("badgeText", "12");
    QCOMPARE(badge->x() + badge->width() / 2, c->width());
    QCOMPARE(badge->y() + badge->height() / 2, c->height());
    QCOMPARE(testsupport::find(&w.view, "calloutPicture")->property("source").toUrl().toString(),
             QString("qrc:/assets/mobile/callout/ChatButton-up.png"));
}

// ---- background, audio button, splash ----

void TestComponents::backgroundGradientFollowsOrientation() {
    testsupport::QmlWindow w("Background { objectName: 'bg'; color1: '#ff0000'; color2: '#0000ff' }",
                             QSize(750, 1334));
    auto* bg = testsupport::findAs<Background>(&w.view, "bg");
    QVERIFY(bg);
    QCOMPARE(bg->implicitWidth(), 750.0);
    QCOMPARE(bg->implicitHeight(), 1334.0);
    QImage shot = w.view.grabWindow();
    QCOMPARE(QColor(shot.pixel(375, 667)), QColor("#ff0000")); // solid in the middle
    const QColor corner(shot.pixel(2, 2));
    QVERIFY2(corner.blue() > corner.red(), qPrintable(corner.name()));
    const int draws = bg->drawCount();
    testsupport::useDevice("phone", Orientation::RotatedLeft);
    QCOMPARE(bg->drawCount(), draws + 1);
    QCOMPARE(bg->implicitWidth(), 1334.0);  // the screen's width as held now
    QCOMPARE(bg->implicitHeight(), 1334.0); // the device's full screen height
    QCOMPARE(bg->state(), QString("landscape"));
}

void TestComponents::audioButtonLooksTheSamePressed() {
    testsupport::QmlWindow w("import QtQuick.Templates as T\nItem { T.AbstractButton { id: a; objectName: "
                             "'a'; text: 'Listen'; implicitWidth: implicitBackgroundWidth; implicitHeight: "
                             "implicitBackgroundHeight; background: AudioButtonSkin { control: a } } }\n",
                             QSize(400, 200));
    auto* a = testsupport::find(&w.view, "a");
    QVERIFY(a);
    QCOMPARE(a->width(), 292.0);
    const QImage up = w.view.grabWindow();
    QTest::mousePress(&w.view, Qt::LeftButton, {}, QPoint(100, 40));
    QVERIFY(a->property("pressed").toBool());
    const QImage down = w.view.grabWindow();
    QTest::mouseRelease(&w.view, Qt::LeftButton, {}, QPoint(100, 40));
    QCOMPARE(down, up);
}

void TestComponents::splashChoice_data() {
    QTest::addColumn<int>("device");
    QTest::addColumn<int>("dpi");
    QTest::addColumn<bool>("portrait");
    QTest::addColumn<QString>("image");
    using D = SplashScreen::DeviceClass;
    QTest::newRow("phone 160") << int(D::Phone) << 160 << true << "splash-phone-portrait.png";
    QTest::newRow("phone 240") << int(D::Phone) << 240 << true << "splash-phone-portrait-240.png";
    QTest::newRow("phone 320") << int(D::Phone) << 320 << true << "splash-phone-portrait@2x.png";
    QTest::newRow("phone landscape 160") << int(D::Phone) << 160 << false << "splash-phone-landscape.png";
    QTest::newRow("phone landscape 240") << int(D::Phone) << 240 << false << "splash-phone-landscape@2x.png";
    QTest::newRow("tablet portrait") << int(D::Tablet) << 160 << true << "splash-ipad-portrait.png";
    QTest::newRow("tablet landscape") << int(D::Tablet) << 160 << false << "splash-ipad-landscape.png";
    QTest::newRow("hd tablet portrait")
        << int(D::HighDensityTablet) << 240 << true << "splash-ipad-portrait@2x.png";
    QTest::newRow("hd tablet landscape")
        << int(D::HighDensityTablet) << 240 << false << "splash-ipad-landscape@2x.png";
}

void TestComponents::splashChoice() {
    QFETCH(int, device);
    QFETCH(int, dpi);
    QFETCH(bool, portrait);
    QFETCH(QString, image);
    const QString url = SplashScreen::imageFor(SplashScreen::DeviceClass(device), dpi, portrait);
    QCOMPARE(url, "qrc:/assets/splash/" + image);
    QVERIFY(QFile::exists(url.mid(3)));
    QCOMPARE(SplashScreen::images().size(), 9);
}

QTEST_MAIN(TestComponents)
#include "tst_components.moc"
