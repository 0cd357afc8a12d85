// The accessibility tree of the real shell, walked through its screens and pop-ups on the phone and the
// tablet: every control a screen reader reaches (buttons, fields, switches, tabs, list rows) has a name;
// the tabs carry their badge counts, list rows their person or chat line, the shared screen its size
// and pointer.

#include "EventLoop.h"
#include "FakeWebApi.h"
#include "PipeNetwork.h"
#include "ScreenHost.h"
#include "ShellWorld.h"
#include "UiInput.h"

#include "ApplicationLife.h"
#include "Main.h"
#include "component/alert/CDisconnectedPopup.h"
#include "component/alert/CWarningPopup.h"
#include "component/navigator/ScreenCatalogue.h"
#include "component/navigator/TabbedViewNavigator.h"
#include "component/navigator/ViewNavigator.h"
#include "model/StreamViewerModelLocator.h"
#include "model/domain/Meeting.h"
#include "model/presentation/MainViewPresentationModel.h"
#include "platform/VirtualClock.h"
#include "rtmp/amf/AmfValue.h"
#include "views/meeting/CMeetingView.h"

#include <QAccessible>
#include <QQmlExtensionPlugin>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtTest>
#include <functional>

Q_IMPORT_QML_PLUGIN(ParlivoPlugin)

namespace {

bool interactive(QAccessible::Role role) {
    switch (role) {
    case QAccessible::Button:
    case QAccessible::CheckBox:
    case QAccessible::RadioButton:
    case QAccessible::EditableText:
    case QAccessible::PageTab:
    case QAccessible::ListItem:
    case QAccessible::MenuItem:
    case QAccessible::ComboBox:
    case QAccessible::Slider:
    case QAccessible::Link:
        return true;
    default:
        return false;
    }
}

struct Node {
    QAccessible::Role role;
    QString name;
    QString where;
    QObject* object;
    QAccessible::State state;
};

QString describe(QObject* o) {
    QString path;
    for (auto* item = qobject_cast<QQuickItem*>(o); item; item = item->parentItem())
        if (!item->objectName().isEmpty()) {
            path = item->objectName() + (path.isEmpty() ? QString() : "/" + path);
            if (path.count('/') >= 2) break;
        }
    QString cls = o ? QString::fromLatin1(o->metaObject()->className()) : QStringLiteral("?");
    if (const qsizetype q = cls.indexOf(QLatin1String("_QML")); q >= 0) cls = cls.left(q);
    return cls + " " + path;
}

// What a screen reader reaches: the window's interfaces that are on display, depth first.
void walk(QAccessibleInterface* iface, QList<Node>& out, int depth = 0) {
    if (!iface || !iface->isValid() || depth > 64) return;
    const QAccessible::State state = iface->state();
    if (state.invisible) return;
    out << Node{iface->role(), iface->text(QAccessible::Name), describe(iface->object()), iface->object(),
                state};
    for (int i = 0; i < iface->childCount(); ++i)
        walk(iface->child(i), out, depth + 1);
}

// Items that take a tap or typing, on display.
void controls(QQuickItem* item, QList<QQuickItem*>& out) {
    if (!item || !item->isVisible() || item->opacity() < 0.01) return;
    if (item->isEnabled() && item->width() > 0 && item->height() > 0 &&
        (item->inherits("QQuickAbstractButton") || item->inherits("QQuickTextInput") ||
         item->inherits("QQuickTextEdit")))
        out << item;
    for (QQuickItem* child : item->childItems())
        controls(child, out);
}

QList<Node> tree(QQuickWindow* window) {
    // The controls give themselves a role and name when told that a screen reader came up. The offscreen
    // platform has no accessibility bridge to tell them, so tell every control made so far.
    QAccessible::setActive(true);
    testsupport::settle();
    window->grabWindow(); // lay out as for a frame
    testsupport::settle();
    QList<Node> nodes;
    walk(QAccessible::queryAccessibleInterface(window), nodes);
    return nodes;
}

} // namespace

class TestAccessibility : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void everyControlHasAName_data();
    void everyControlHasAName();
    void tabReachesEveryControlInReadingOrder_data();
    void tabReachesEveryControlInReadingOrder();
    void tabWalksTheMeetingScreens_data() { everyControlHasAName_data(); }
    void tabWalksTheMeetingScreens();

private:
    using World = testsupport::ShellWorld;
    bool until(const std::function<bool()>& done, int rounds = 1000);
    bool joinMeeting(testsupport::Shell& shell);
    QString tabOrderFault(testsupport::Shell& shell, QQuickItem* scope);
    void type(testsupport::Shell& shell, const QString& field, const QString& text);
    void check(testsupport::Shell& shell, const QString& state);
    bool has(testsupport::Shell& shell, QAccessible::Role role, const QStringList& parts);
    void expect(testsupport::Shell& shell, const QString& state, QAccessible::Role role,
                const QStringList& parts);

    World* world_ = nullptr;
    QStringList failures_;
    QMap<QString, int> nameless_;
};

void TestAccessibility::initTestCase() {
    testsupport::initTestProgram();
}

void TestAccessibility::cleanup() {
    testsupport::resetState();
}

bool TestAccessibility::until(const std::function<bool()>& done, int rounds) {
    return testsupport::runUntil(done, world_, rounds);
}

// Joins the meeting with two people, a chat line and a shared 1280 by 800 screen with the pointer on it;
// the phone is left on the meeting tab.
bool TestAccessibility::joinMeeting(testsupport::Shell& shell) {
    World& w = *world_;
    const bool tablet = Main::getInstance()->isiPad();
    const auto step = [](bool ok, const char* what) {
        if (!ok) qWarning("joining the meeting: %s did not happen", what);
        return ok;
    };
    if (!step(until([&] {
                  QQuickItem* s = testsupport::find(shell.window(), "splash");
                  return !s || !s->isVisible();
              }),
              "the splash going"))
        return false;
    w.api.settingsAnswer = QByteArrayLiteral(
        "rtmpUrl=H&directory=%2Fa11y%2Froom&meetingMode=participant&protocols=rtmp&ports=1935&"
        "connectionDelays=3000&desktopStream=desktop&audioStream=conference&chatEnabled=true&"
        "participantListVisible=true&showAudioListenButton=true&meetingHostName=Hal&meetingName=Review&"
        "meetingID=123-456-789");
    type(shell, "nameField", "Ann");
    type(shell, "meetingId", "4711");
    testsupport::tap(shell.window(), testsupport::find(shell.window(), "joinButton"));
    const QString afterJoin = tablet ? ScreenCatalogue::MEETING : ScreenCatalogue::INFO;
    if (!step(until([&] { return shell.stack(0)->activeScreenName() == afterJoin; }), "the join"))
        return false;
    Meeting* meeting = StreamViewerModelLocator::getCurrentMeeting();
    if (!step(meeting != nullptr, "the meeting")) return false;
    meeting->setParticipants(QList<Participant>{Participant("Hal", "Host", "h1", "host"),
                                                Participant("Zoe", "Quill", "u1", "participant")});
    w.media.callClient("receiveChat", {QVariantMap{{"chatId", "c1"},
                                                   {"content", "Slides are up"},
                                                   {"participantName", "Zoe Quill"},
                                                   {"clientId", "someone"},
                                                   {"clientMeetingMode", "participant"}}});
    testsupport::settle();
    if (!tablet) {
        shell.tabs()->setSelectedIndex(1);
        if (!step(until([&] { return shell.screen(1) != nullptr; }), "the meeting tab")) return false;
    }
    auto* view = qobject_cast<CMeetingView*>(shell.screen(tablet ? 0 : 1));
    if (!step(view != nullptr, "the meeting screen")) return false;
    if (!step(until([&] { return w.media.playedStreams().contains("desktop"); }), "playing the screen"))
        return false;
    rtmp::LocalPublisher* pub = w.media.publish("desktop");
    if (!step(pub != nullptr, "publishing")) return false;
    pub->sendData("onMetaData", {rtmp::AmfValue::fromQVariant(
                                    QVariantMap{{"type", "FRAME"}, {"width", 1280}, {"height", 800}})});
    MainViewPresentationModel* model = StreamViewerModelLocator::getMainViewPresentationModel();
    if (!step(until([&] { return model->videoWidthFromServer() == 1280; }), "the screen's size"))
        return false;
    pub->sendData("onMetaData",
                  {rtmp::AmfValue::fromQVariant(QVariantMap{{"type", "mouse"}, {"x", 500}, {"y", 300}})});
    return step(until([&] { return view->imgCursor()->isVisible(); }), "the pointer");
}

// Where Tab, from the first control on display in `scope`, leaves the reading order (top to bottom, left
// to right on a line); empty when it walks every control in that order.
QString TestAccessibility::tabOrderFault(testsupport::Shell& shell, QQuickItem* scope) {
    testsupport::settle();
    QList<QQuickItem*> onDisplay;
    controls(scope, onDisplay);
    if (onDisplay.isEmpty()) return QStringLiteral("no control on display");
    // a field that takes the focus opens the keyboard, which on the phone hides the tab bar: the order
    // is that of what is on display once the walk has begun
    onDisplay.first()->forceActiveFocus(Qt::TabFocusReason);
    testsupport::settle();
    onDisplay.clear();
    controls(scope, onDisplay);
    if (onDisplay.isEmpty()) return QStringLiteral("no control on display once focused");
    const auto at = [](QQuickItem* i) { return i->mapToScene(QPointF(i->width() / 2, i->height() / 2)); };
    QList<QQuickItem*> reading = onDisplay;
    std::stable_sort(reading.begin(), reading.end(), [&](QQuickItem* a, QQuickItem* b) {
        const QRectF ra = a->mapRectToScene(QRectF(0, 0, a->width(), a->height()));
        const QRectF rb = b->mapRectToScene(QRectF(0, 0, b->width(), b->height()));
        // on one line when their vertical extents overlap by half
        const double common = std::min(ra.bottom(), rb.bottom()) - std::max(ra.top(), rb.top());
        if (common > std::min(ra.height(), rb.height()) / 2) return at(a).x() < at(b).x();
        return at(a).y() < at(b).y();
    });
    reading.first()->forceActiveFocus(Qt::TabFocusReason);
    QList<QQuickItem*> visited{shell.window()->activeFocusItem()};
    for (qsizetype i = 1; i < reading.size(); ++i) {
        QTest::keyClick(shell.window(), Qt::Key_Tab);
        testsupport::settle();
        visited << shell.window()->activeFocusItem();
    }
    const auto name = [](QQuickItem* i) {
        return !i ? QStringLiteral("(none)") : i->objectName().isEmpty() ? describe(i) : i->objectName();
    };
    QStringList expected;
    QStringList got;
    for (QQuickItem* i : reading)
        expected << name(i);
    for (QQuickItem* i : visited)
        got << name(i);
    if (got == expected) return {};
    return QStringLiteral("Tab went %1, the layout reads %2").arg(got.join(" "), expected.join(" "));
}

void TestAccessibility::type(testsupport::Shell& shell, const QString& field, const QString& text) {
    testsupport::setFieldText(shell, field, text);
}

void TestAccessibility::check(testsupport::Shell& shell, const QString& state) {
    int count = 0;
    int controls = 0;
    for (const Node& n : tree(shell.window())) {
        if (!interactive(n.role)) continue;
        ++controls;
        // a control with a state says it: the switch whether it is on, the tabs which one is shown
        if (n.role == QAccessible::CheckBox &&
            (!n.state.checkable || bool(n.state.checked) != n.object->property("checked").toBool()))
            failures_ << QStringLiteral("%1: %2 does not tell its state").arg(state, n.where);
        if (n.role == QAccessible::PageTab &&
            (!n.state.selectable || bool(n.state.selected) != n.object->property("selected").toBool()))
            failures_ << QStringLiteral("%1: %2 does not tell whether it is shown").arg(state, n.where);
        if (!n.name.trimmed().isEmpty()) continue;
        ++count;
        failures_ << QStringLiteral("%1: %2 (role %3) has no name").arg(state, n.where).arg(int(n.role));
    }
    // the disconnection notice holds no control of its own: it is read as an alert
    if (controls == 0 && state != QLatin1String("disconnected"))
        failures_ << state + ": no control in the accessibility tree";
    // and every control on display is in the tree at all (an item without a role is skipped by it)
    QSet<QObject*> reached;
    for (const Node& n : tree(shell.window()))
        reached.insert(n.object);
    QList<QQuickItem*> onDisplay;
    ::controls(shell.window()->contentItem(), onDisplay);
    for (QQuickItem* item : onDisplay) {
        if (reached.contains(item)) continue;
        ++count;
        failures_
            << QStringLiteral("%1: %2 is not reached by the accessibility tree").arg(state, describe(item));
    }
    nameless_[state] = count;
}

bool TestAccessibility::has(testsupport::Shell& shell, QAccessible::Role role, const QStringList& parts) {
    for (const Node& n : tree(shell.window())) {
        if (n.role != role) continue;
        if (std::all_of(parts.begin(), parts.end(), [&](const QString& p) { return n.name.contains(p); }))
            return true;
    }
    return false;
}

void TestAccessibility::expect(testsupport::Shell& shell, const QString& state, QAccessible::Role role,
                               const QStringList& parts) {
    if (has(shell, role, parts)) return;
    QStringList names;
    for (const Node& n : tree(shell.window()))
        if (n.role == role) names << '"' + n.name + '"';
    failures_ << QStringLiteral("%1: no control of role %2 named with \"%3\" (there are %4)")
                     .arg(state)
                     .arg(int(role))
                     .arg(parts.join("\", \""), names.isEmpty() ? QStringLiteral("none") : names.join(", "));
}

void TestAccessibility::everyControlHasAName_data() {
    QTest::addColumn<QString>("profile");
    QTest::newRow("phone") << "phone";
    QTest::newRow("ipad") << "ipad";
}

void TestAccessibility::everyControlHasAName() {
    QFETCH(QString, profile);
    testsupport::resetState(profile);
    failures_.clear();
    nameless_.clear();
    World w;
    world_ = &w;
    const auto cleanupWorld = qScopeGuard([this] {
        StreamViewerModelLocator::destroy();
        testsupport::settle();
        world_ = nullptr;
    });
    const bool tablet = Main::getInstance()->isiPad();
    const auto splashGone = [](testsupport::Shell& shell) {
        QQuickItem* s = testsupport::find(shell.window(), "splash");
        return !s || !s->isVisible();
    };

    { // login and its warning
        testsupport::Shell shell;
        QVERIFY(until([&] { return splashGone(shell); }));
        check(shell, "login");
        w.api.settingsAnswer = "Error: no such meeting";
        type(shell, "nameField", "Ann");
        type(shell, "meetingId", "4711");
        testsupport::tap(shell.window(), testsupport::find(shell.window(), "joinButton"));
        QVERIFY(until([&] {
            for (CWarningPopup* p : shell.window()->contentItem()->findChildren<CWarningPopup*>())
                if (p->isOpen()) return true;
            return false;
        }));
        check(shell, "login-warning");
    }
    { // sign-up
        testsupport::Shell shell;
        QVERIFY(until([&] { return splashGone(shell); }));
        testsupport::tap(shell.window(), testsupport::find(shell.window(), "signupButton"));
        QVERIFY(until([&] {
            return tablet ? testsupport::find(shell.window(), "signupPanel") != nullptr
                          : shell.stack(0)->activeScreenName() == ScreenCatalogue::SIGNUP;
        }));
        check(shell, "signup");
    }
    testsupport::Shell shell;
    QVERIFY(joinMeeting(shell));
    auto* view = qobject_cast<CMeetingView*>(shell.screen(tablet ? 0 : 1));
    QVERIFY(view);

    if (!tablet) {
        check(shell, "meeting");
        expect(shell, "meeting", QAccessible::Graphic, {"Shared screen, 1280 by 800, pointer at 640, 240"});
        shell.tabs()->setSelectedIndex(0);
        QVERIFY(until([&] { return shell.screen(0) != nullptr; }));
        check(shell, "info");
        expect(shell, "info", QAccessible::CheckBox, {"Listen to the conference audio"});
        testsupport::tap(shell.window(), testsupport::find(shell.window(), "leaveMeetingButton"));
        QVERIFY(until([&] { return testsupport::find(shell.window(), "cancelPanel") != nullptr; }));
        check(shell, "leave-confirmation");
        testsupport::tap(shell.window(), testsupport::find(shell.window(), "cancelButton"));
        shell.tabs()->setSelectedIndex(2);
        QVERIFY(until([&] { return shell.screen(2) != nullptr; }));
        check(shell, "participants");
        expect(shell, "participants", QAccessible::ListItem, {"Zoe Quill", "participant"});
        expect(shell, "participants", QAccessible::ListItem, {"Hal Host", "host"});
        shell.tabs()->setSelectedIndex(3);
        QVERIFY(until([&] { return shell.screen(3) != nullptr; }));
        check(shell, "chat");
        expect(shell, "chat", QAccessible::ListItem, {"Zoe Quill", "Slides are up"});
        // a line that arrives while another tab is shown: the chat tab says how many are new
        shell.tabs()->setSelectedIndex(2);
        testsupport::settle();
        w.media.callClient("receiveChat", {QVariantMap{{"chatId", "c2"},
                                                       {"content", "Next slide"},
                                                       {"participantName", "Zoe Quill"},
                                                       {"clientId", "someone"},
                                                       {"clientMeetingMode", "participant"}}});
        until([&] { return has(shell, QAccessible::PageTab, {"Chat, 1 new"}); });
        expect(shell, "participants", QAccessible::PageTab, {"Chat, 1 new"});
        expect(shell, "participants", QAccessible::PageTab, {"People"});
    } else {
        QObject* info = view->infoActionButton()->property("callout").value<QObject*>();
        QVERIFY(until([&] { return info->property("visible").toBool(); }));
        check(shell, "info");
        expect(shell, "info", QAccessible::CheckBox, {"Listen to the conference audio"});
        testsupport::tap(shell.window(), testsupport::find(shell.window(), "leaveMeetingButton"));
        QVERIFY(until([&] { return testsupport::find(shell.window(), "confirmationPanel") != nullptr; }));
        check(shell, "leave-confirmation");
        testsupport::tap(shell.window(), testsupport::find(shell.window(), "cancelButton"));
        QMetaObject::invokeMethod(info, "close");
        QVERIFY(until([&] { return !info->property("visible").toBool(); }));
        check(shell, "meeting");
        expect(shell, "meeting", QAccessible::Graphic, {"Shared screen, 1280 by 800, pointer at 640, 240"});
        for (const char* name : {"contactsActionButton", "chatActionButton"}) {
            QQuickItem* button = view->findChild<QQuickItem*>(name);
            QVERIFY(button);
            testsupport::tap(shell.window(), button);
            QObject* callout = button->property("callout").value<QObject*>();
            QVERIFY(until([&] { return callout->property("visible").toBool(); }));
            const bool chat = QString::fromLatin1(name) == "chatActionButton";
            check(shell, chat ? "chat" : "participants");
            if (chat)
                expect(shell, "chat", QAccessible::ListItem, {"Zoe Quill", "Slides are up"});
            else
                expect(shell, "participants", QAccessible::ListItem, {"Zoe Quill", "participant"});
            QMetaObject::invokeMethod(callout, "close");
            testsupport::settle();
        }
    }
    // the connection is lost: the notice's own controls are named too
    w.media.dropClients();
    QVERIFY(until([&] {
        for (CDisconnectedPopup* p : shell.window()->contentItem()->findChildren<CDisconnectedPopup*>())
            if (p->isOpen()) return true;
        return false;
    }));
    check(shell, "disconnected");
    expect(shell, "disconnected", QAccessible::AlertMessage, {"Disconnected"});

    for (auto it = nameless_.cbegin(); it != nameless_.cend(); ++it)
        qInfo("%s: %d nameless controls", qPrintable(it.key()), it.value());
    for (const QString& f : std::as_const(failures_))
        qWarning("accessibility: %s", qPrintable(f));
    QVERIFY2(failures_.isEmpty(),
             qPrintable(QStringLiteral("%1 accessibility faults (listed above)").arg(failures_.size())));
}

void TestAccessibility::tabReachesEveryControlInReadingOrder_data() {
    everyControlHasAName_data();
}

// On a desktop Tab walks the controls of the login and sign-up screens as the layout reads: top to
// bottom, and left to right on a line.
void TestAccessibility::tabReachesEveryControlInReadingOrder() {
    QFETCH(QString, profile);
    testsupport::resetState(profile);
    World w;
    world_ = &w;
    const auto cleanupWorld = qScopeGuard([this] { world_ = nullptr; });
    const bool tablet = Main::getInstance()->isiPad();
    testsupport::Shell shell;
    QVERIFY(until([&] {
        QQuickItem* s = testsupport::find(shell.window(), "splash");
        return !s || !s->isVisible();
    }));
    const auto walkTabs = [&](const QString& state, QQuickItem* scope) {
        const QString fault = tabOrderFault(shell, scope);
        QVERIFY2(fault.isEmpty(), qPrintable(state + ": " + fault));
    };
    walkTabs("login", shell.stack(0)->activeView());
    testsupport::tap(shell.window(), testsupport::find(shell.window(), "signupButton"));
    QVERIFY(until([&] {
        return tablet ? testsupport::find(shell.window(), "signupPanel") != nullptr
                      : shell.stack(0)->activeScreenName() == ScreenCatalogue::SIGNUP;
    }));
    walkTabs("signup",
             tablet ? testsupport::find(shell.window(), "signupView") : shell.stack(0)->activeView());
}

// In a meeting Tab walks each screen's controls and then the tabs, as the layout reads; on the tablet
// the meeting's action bar and each callout's content.
void TestAccessibility::tabWalksTheMeetingScreens() {
    QFETCH(QString, profile);
    testsupport::resetState(profile);
    World w;
    world_ = &w;
    const auto cleanupWorld = qScopeGuard([this] {
        StreamViewerModelLocator::destroy();
        testsupport::settle();
        world_ = nullptr;
    });
    const bool tablet = Main::getInstance()->isiPad();
    testsupport::Shell shell;
    QVERIFY(joinMeeting(shell));
    QStringList faults;
    const auto walkTabs = [&](const QString& state, QQuickItem* scope) {
        if (const QString f = tabOrderFault(shell, scope); !f.isEmpty()) faults << state + ": " + f;
    };
    if (!tablet) {
        for (int tab = 0; tab < 4; ++tab) {
            shell.tabs()->setSelectedIndex(tab);
            QVERIFY(until([&] { return shell.screen(tab) != nullptr; }));
            walkTabs(QStringLiteral("tab %1").arg(tab), shell.window()->contentItem());
        }
    } else {
        auto* view = qobject_cast<CMeetingView*>(shell.screen(0));
        QVERIFY(view);
        walkTabs("meeting", shell.window()->contentItem());
        // a callout opened from the keyboard takes the focus: Tab walks its content
        for (const char* name : {"infoActionButton", "contactsActionButton", "chatActionButton"}) {
            QQuickItem* button = view->findChild<QQuickItem*>(name);
            QVERIFY(button);
            QObject* callout = button->property("callout").value<QObject*>();
            button->forceActiveFocus(Qt::TabFocusReason);
            QTest::keyClick(shell.window(), Qt::Key_Space);
            QVERIFY(until([&] { return callout->property("visible").toBool(); }));
            auto* content = callout->property("contentItem").value<QQuickItem*>();
            QVERIFY(content && content->parentItem());
            QList<QQuickItem*> inside;
            controls(content, inside);
            if (inside.isEmpty()) continue; // the participant list holds no control
            testsupport::settle();
            QQuickItem* focused = shell.window()->activeFocusItem();
            QTest::keyClick(shell.window(), Qt::Key_Tab);
            testsupport::settle();
            QQuickItem* first = shell.window()->activeFocusItem();
            if (!first || !content->isAncestorOf(first))
                faults << QStringLiteral("%1: Tab in the open callout went from %2 to %3, not into it")
                              .arg(name, focused ? focused->objectName() : "(none)",
                                   first ? first->objectName() : "(none)");
            else
                walkTabs(name, content);
            QMetaObject::invokeMethod(callout, "close");
            testsupport::settle();
        }
    }
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join("\n")));
}

QTEST_MAIN(TestAccessibility)
#include "tst_accessibility.moc"
