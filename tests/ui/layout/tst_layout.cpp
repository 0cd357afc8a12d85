// The layout check: the real shell on every device profile in both orientations, walked through its
// screens and pop-ups (login, the login warning and a turn with it open, sign-up, the meeting with a
// shared screen and the presenter's pointer, chat with long lines, participants with long names, info,
// the leave confirmation, the tablet's callouts, the disconnection cover), checking invariants on the
// item tree rather than pixels:
// - what must be seen or touched (texts, controls) lies inside the window and not under the tab bar or
//   the action bar, and no text is cut by a container that is not meant to scroll;
// - a text fits its width unless it elides or wraps by design, and a button's label fits its button;
// - the disconnection notice is painted above everything and nothing under it takes a tap;
// - the fitted shared picture lies in the visible area, at actual size panning reaches all four edges,
//   and a pointer near the picture's corner is drawn inside the visible area once panned to;
// - the login warning sits beside the fields for the orientation it is shown in, also after a turn;
// - on the high-density tablet no control is smaller, in millimetres, than on the tablet;
// - walked in German as well, no text on display and no accessible name is an English source text of
//   the translation whose German differs, and the German texts keep all of the rules above.
// Every state is saved as a screenshot (PARLIVO_SCREENSHOT_DIR) for scripts/screenshots.

#include "EventLoop.h"
#include "FakeWebApi.h"
#include "Pictures.h"
#include "PipeNetwork.h"
#include "ScreenHost.h"
#include "ShellWorld.h"
#include "UiInput.h"

#include "ApplicationLife.h"
#include "Main.h"
#include "component/DeviceScreen.h"
#include "component/alert/CDisconnectedPopup.h"
#include "component/alert/CPopup.h"
#include "component/alert/CWarningPopup.h"
#include "component/navigator/ScreenCatalogue.h"
#include "component/navigator/TabbedViewNavigator.h"
#include "component/navigator/ViewNavigator.h"
#include "gesture/GestureContainer.h"
#include "media/VideoSurface.h"
#include "model/StreamViewerModelLocator.h"
#include "model/domain/Meeting.h"
#include "model/presentation/MainViewPresentationModel.h"
#include "platform/DeviceInfo.h"
#include "platform/VirtualClock.h"
#include "rtmp/amf/AmfValue.h"
#include "views/BaseView.h"
#include "views/meeting/CMeetingView.h"

#include <QAccessible>
#include <QFile>
#include <QQmlExtensionPlugin>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QXmlStreamReader>
#include <QtTest>

Q_IMPORT_QML_PLUGIN(ParlivoPlugin)
#include <algorithm>
#include <functional>

using platform::Orientation;

namespace {

constexpr int kShareW = 1280;
constexpr int kShareH = 800;
const QString kLongName = QStringLiteral("Maximiliana Wolfeschlegelsteinhausen-Bergerdorff");

QString orientationName(Orientation o) {
    return platform::DeviceInfo::isPortrait(o) ? "portrait" : "landscape";
}

bool isA(const QObject* o, const char* cls) {
    return o && o->inherits(cls);
}

bool isAncestor(const QQuickItem* ancestor, const QQuickItem* item) {
    for (const QQuickItem* p = item; p; p = p->parentItem())
        if (p == ancestor) return true;
    return false;
}

template <class Pred> const QQuickItem* ancestorWhere(const QQuickItem* item, Pred pred) {
    for (const QQuickItem* p = item ? item->parentItem() : nullptr; p; p = p->parentItem())
        if (pred(p)) return p;
    return nullptr;
}

double effectiveOpacity(const QQuickItem* item) {
    double o = 1;
    for (const QQuickItem* p = item; p; p = p->parentItem())
        o *= p->opacity();
    return o;
}

QRectF sceneRect(const QQuickItem* item) {
    return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
}

// The part of an item that its clipping ancestors let through (scene coordinates).
QRectF clippedRect(const QQuickItem* item) {
    QRectF r = sceneRect(item);
    for (const QQuickItem* p = item->parentItem(); p; p = p->parentItem())
        if (p->clip()) r = r.intersected(sceneRect(p));
    return r;
}

bool shown(const QQuickItem* item) {
    return item && item->isVisible() && item->width() > 0 && item->height() > 0 &&
           effectiveOpacity(item) > 0.01;
}

bool contains(const QRectF& outer, const QRectF& inner, double tolerance = 1.0) {
    return inner.left() >= outer.left() - tolerance && inner.top() >= outer.top() - tolerance &&
           inner.right() <= outer.right() + tolerance && inner.bottom() <= outer.bottom() + tolerance;
}

// More than a rounding's worth of common area.
bool overlaps(const QRectF& a, const QRectF& b, double tolerance = 1.0) {
    const QRectF common = a.intersected(b);
    return common.width() > tolerance && common.height() > tolerance;
}

QString describe(const QQuickItem* item) {
    QString path;
    for (const QQuickItem* p = item; p; p = p->parentItem()) {
        if (!p->objectName().isEmpty()) {
            path = p->objectName() + (path.isEmpty() ? QString() : "/" + path);
            if (path.count('/') >= 2) break;
        }
    }
    const QString text = item->property("text").toString().left(24);
    // QML types carry a running number in their class name
    QString cls = QString::fromLatin1(item->metaObject()->className());
    cls = cls.left(cls.indexOf(QLatin1String("_QML")) < 0 ? cls.size() : cls.indexOf(QLatin1String("_QML")));
    return QStringLiteral("%1 %2%3").arg(cls, path,
                                         text.isEmpty() ? QString() : QStringLiteral(" \"%1\"").arg(text));
}

bool isText(const QQuickItem* i) {
    return isA(i, "QQuickText") && !i->property("text").toString().isEmpty();
}
bool isTappable(const QQuickItem* i) {
    return i->isEnabled() &&
           (isA(i, "QQuickAbstractButton") || isA(i, "QQuickTextInput") || isA(i, "QQuickTextEdit"));
}

void collect(QQuickItem* item, QList<QQuickItem*>& out) {
    if (!item || !item->isVisible()) return;
    out << item;
    for (QQuickItem* child : item->childItems())
        collect(child, out);
}

// Paint order as the scene graph draws it: children by z (stable), those below 0 before their parent.
void paintOrder(QQuickItem* item, QList<QQuickItem*>& out) {
    if (!item || !item->isVisible()) return;
    QList<QQuickItem*> children = item->childItems();
    std::stable_sort(children.begin(), children.end(),
                     [](QQuickItem* a, QQuickItem* b) { return a->z() < b->z(); });
    for (QQuickItem* c : children)
        if (c->z() < 0) paintOrder(c, out);
    out << item;
    for (QQuickItem* c : children)
        if (c->z() >= 0) paintOrder(c, out);
}

// Scrolls the screen that holds the item (when it scrolls) so that the item is in view, as a user would.
void reveal(QQuickItem* item) {
    auto* flick = const_cast<QQuickItem*>(
        ancestorWhere(item, [](const QQuickItem* p) { return isA(p, "QQuickFlickable"); }));
    if (!flick) return;
    QQuickItem* content = flick->property("contentItem").value<QQuickItem*>();
    if (!content) return;
    const QRectF r = item->mapRectToItem(content, QRectF(0, 0, item->width(), item->height()));
    const double maxY = std::max(0.0, flick->property("contentHeight").toDouble() - flick->height());
    const double y = std::clamp(r.bottom() - flick->height() + 8, 0.0, maxY);
    if (r.bottom() > flick->property("contentY").toDouble() + flick->height())
        flick->setProperty("contentY", y);
    testsupport::settle();
}

// The high-density tablet shows the tablet's layout: its controls measured in millimetres.
using Sizes = QMap<QString, QSizeF>;

// ---- the translation ----
struct Message {
    QString context, source, translation, type;
};

// The messages of a Qt Linguist file.
QList<Message> readTranslation(const QString& path, QString* error) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = path + ": " + file.errorString();
        return {};
    }
    QList<Message> out;
    QXmlStreamReader xml(&file);
    QString context;
    Message m;
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement()) continue;
        if (xml.name() == QLatin1String("name")) {
            context = xml.readElementText();
        } else if (xml.name() == QLatin1String("message")) {
            m = Message{context, {}, {}, {}};
        } else if (xml.name() == QLatin1String("source")) {
            m.source = xml.readElementText();
        } else if (xml.name() == QLatin1String("translation")) {
            m.type = xml.attributes().value(QLatin1String("type")).toString();
            m.translation = xml.readElementText();
            out << m;
        }
    }
    if (xml.hasError()) *error = QStringLiteral("%1: %2").arg(path, xml.errorString());
    return out;
}

QString translationFile() {
    return qEnvironmentVariable("PARLIVO_SOURCE_DIR") + QStringLiteral("/src/client/i18n/parlivo_de.ts");
}

// An English source text left on a screen: one whose German differs, as a pattern in which each
// placeholder (%1, %L1, %n) stands for any text.
struct LeftOver {
    QString source;
    QRegularExpression pattern;
};

QList<LeftOver> englishLeftOvers(const QList<Message>& messages) {
    static const QRegularExpression placeholder(QStringLiteral("%L?(\\d+|n)"));
    QList<LeftOver> out;
    for (const Message& m : messages) {
        if (m.translation == m.source) continue;
        QString pattern;
        qsizetype at = 0;
        for (auto it = placeholder.globalMatch(m.source); it.hasNext();) {
            const QRegularExpressionMatch p = it.next();
            pattern +=
                QRegularExpression::escape(m.source.mid(at, p.capturedStart() - at)) + QStringLiteral(".+");
            at = p.capturedEnd();
        }
        pattern += QRegularExpression::escape(m.source.mid(at));
        out << LeftOver{m.source, QRegularExpression(QStringLiteral("^") + pattern + QStringLiteral("$"))};
    }
    return out;
}

// What a screen reader reaches: the names of the interfaces on display.
void accessibleNames(QAccessibleInterface* iface, QStringList& out, int depth = 0) {
    if (!iface || !iface->isValid() || depth > 64 || iface->state().invisible) return;
    out << iface->text(QAccessible::Name) << iface->text(QAccessible::Description);
    for (int i = 0; i < iface->childCount(); ++i)
        accessibleNames(iface->child(i), out, depth + 1);
}

} // namespace

class TestLayout : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void walk_data();
    void walk();
    void tapTargetsKeepTheirSizeOnHighDensity_data();
    void tapTargetsKeepTheirSizeOnHighDensity();
    void desktopWindowFitsItsScreen_data();
    void desktopWindowFitsItsScreen();

private:
    // ---- the world of one walk ----
    using World = testsupport::ShellWorld;
    bool until(const std::function<bool()>& done, int rounds = 1000);
    void join(testsupport::Shell& shell, const QString& answer);
    void type(testsupport::Shell& shell, const QString& field, const QString& text);
    // The splash goes once the application is ready (after its minimum time, in virtual time).
    void waitForSplash(testsupport::Shell& shell) {
        QVERIFY(until([&] { return !shown(testsupport::find(shell.window(), "splash")); }));
    }

    // ---- invariants ----
    void checkState(testsupport::Shell& shell, const QString& state);
    void checkItems(testsupport::Shell& shell, const QString& state);
    void checkNoticeOnTop(testsupport::Shell& shell, const QString& state);
    void checkWarningBesideFields(testsupport::Shell& shell, const QString& state);
    void checkSharedPicture(testsupport::Shell& shell, World& w, const QString& state);
    void checkNoEnglishLeft(testsupport::Shell& shell, const QString& state);
    QRectF visibleArea(testsupport::Shell& shell, CMeetingView* view) const;
    void fail(const QString& state, const QString& what) { failures_ << state + ": " + what; }
    void shot(testsupport::Shell& shell, const QString& state);

    Sizes measureTapTargets(testsupport::Shell& shell, const QString& state);
    void walkTablet(const QString& profile, Orientation orientation, Sizes& sizes);

    QString profile_;
    Orientation orientation_ = Orientation::Default;
    QString language_;
    QList<LeftOver> leftOvers_;
    QStringList failures_;
    World* world_ = nullptr;
};

void TestLayout::initTestCase() {
    testsupport::initTestProgram();
}
void TestLayout::init() {
    failures_.clear();
    language_ = QStringLiteral("en");
}
void TestLayout::cleanup() {
    testsupport::resetState();
}

bool TestLayout::until(const std::function<bool()>& done, int rounds) {
    return testsupport::runUntil(done, world_, rounds);
}

void TestLayout::type(testsupport::Shell& shell, const QString& field, const QString& text) {
    testsupport::setFieldText(shell, field, text);
}

void TestLayout::join(testsupport::Shell& shell, const QString& answer) {
    world_->api.settingsAnswer = answer.toUtf8();
    type(shell, "nameField", kLongName);
    type(shell, "meetingId", "4711");
    testsupport::tap(shell.window(), testsupport::find(shell.window(), "joinButton"));
}

void TestLayout::shot(testsupport::Shell& shell, const QString& state) {
    testsupport::screenshot(shell.window(),
                            QStringLiteral("%1--%2-%3%4")
                                .arg(state, profile_, orientationName(orientation_),
                                     language_ == QLatin1String("en") ? QString() : "-" + language_));
}

void TestLayout::checkState(testsupport::Shell& shell, const QString& state) {
    testsupport::settle();
    shell.window()->grabWindow(); // polish and lay out as for a frame
    testsupport::settle();
    checkItems(shell, state);
    if (language_ != QLatin1String("en")) checkNoEnglishLeft(shell, state);
    shot(shell, state);
}

// Every text on display (labels, buttons, fields) and every accessible name, against the English source
// texts whose German differs.
void TestLayout::checkNoEnglishLeft(testsupport::Shell& shell, const QString& state) {
    QStringList texts;
    QList<QQuickItem*> items;
    collect(shell.window()->contentItem(), items);
    for (QQuickItem* item : items) {
        if (!shown(item) || clippedRect(item).isEmpty()) continue;
        if (isA(item, "QQuickText") || isA(item, "QQuickTextInput") || isA(item, "QQuickTextEdit") ||
            isA(item, "QQuickAbstractButton"))
            texts << item->property("text").toString();
    }
    // the controls name themselves once a screen reader is there (the offscreen platform has none)
    QAccessible::setActive(true);
    testsupport::settle();
    accessibleNames(QAccessible::queryAccessibleInterface(shell.window()), texts);
    QSet<QString> reported;
    for (const QString& raw : std::as_const(texts)) {
        const QString text = raw.trimmed();
        if (text.isEmpty() || reported.contains(text)) continue;
        for (const LeftOver& l : std::as_const(leftOvers_))
            if (l.pattern.match(text).hasMatch() || text == l.source.trimmed()) {
                fail(state, QStringLiteral("\"%1\" is still in English (source \"%2\")").arg(text, l.source));
                reported.insert(text);
                break;
            }
    }
}

// Texts and controls inside the window, not under the bars, not cut; texts fit; labels fit buttons.
void TestLayout::checkItems(testsupport::Shell& shell, const QString& state) {
    QQuickWindow* window = shell.window();
    const QRectF windowRect(QPointF(0, 0), QSizeF(window->size()));
    TabbedViewNavigator* tabs = shell.tabs();
    QQuickItem* tabBar = tabs ? tabs->tabBar() : nullptr;
    const bool tabBarUp = tabBar && shown(tabBar);
    const QRectF barRect = tabBarUp ? sceneRect(tabBar) : QRectF();
    QList<QQuickItem*> items;
    collect(window->contentItem(), items);
    QList<QQuickItem*> actionBars;
    for (QQuickItem* i : items)
        if (i->objectName() == QLatin1String("actionBar") && shown(i)) actionBars << i;

    for (QQuickItem* item : items) {
        if (!shown(item) || !(isText(item) || isTappable(item))) continue;
        if (ancestorWhere(item, [](const QQuickItem* p) { return isA(p, "QQuickTextInput"); })) continue;
        const QRectF rect = sceneRect(item);
        const QRectF seen = clippedRect(item);
        if (seen.isEmpty()) continue; // scrolled away or clipped out entirely: not on display
        const bool inPopup =
            ancestorWhere(item, [](const QQuickItem* p) {
                return isA(p, "CPopup") || isA(p, "QQuickOverlay") || isA(p, "QQuickPopupItem");
            }) != nullptr;
        const bool inScroller =
            ancestorWhere(item, [](const QQuickItem* p) { return isA(p, "QQuickFlickable"); }) != nullptr;
        if (!contains(windowRect, seen)) fail(state, describe(item) + " lies outside the window");
        if (!inScroller && !contains(seen, rect, 1.5))
            fail(state, describe(item) + " is cut by its container");
        const bool partOfBar = tabBar && isAncestor(tabBar, item);
        if (tabBarUp && !partOfBar && !inPopup && overlaps(seen, barRect))
            fail(state, describe(item) + QStringLiteral(" lies under the tab bar (%1,%2 %3x%4 against %5)")
                                             .arg(seen.x())
                                             .arg(seen.y())
                                             .arg(seen.width())
                                             .arg(seen.height())
                                             .arg(barRect.top()));
        for (QQuickItem* bar : actionBars) {
            const QQuickItem* screen =
                ancestorWhere(bar, [](const QQuickItem* p) { return isA(p, "BaseView"); });
            if (!screen || !isAncestor(screen, item) || inPopup) continue;
            const bool onBar = ancestorWhere(item, [](const QQuickItem* p) {
                return p->objectName() == QLatin1String("actionContent") ||
                       p->objectName() == QLatin1String("actionBar");
            });
            if (!onBar && overlaps(seen, sceneRect(bar)))
                fail(state, describe(item) + " lies under the action bar");
        }
        if (isText(item)) {
            const int elide = item->property("elide").toInt();
            const int wrap = item->property("wrapMode").toInt();
            const double implicitW = item->implicitWidth();
            const double contentW = item->property("contentWidth").toDouble();
            if (elide == 0 && wrap == 0 && implicitW > item->width() + 1)
                fail(state, describe(item) +
                                QStringLiteral(" needs %1 but has %2").arg(implicitW).arg(item->width()));
            if (elide == 0 && wrap != 0 && contentW > item->width() + 1)
                fail(state,
                     describe(item) + QStringLiteral(" wraps to %1 in %2").arg(contentW).arg(item->width()));
            // a count badge sits on its button's corner by design
            const bool badge = ancestorWhere(
                item, [](const QQuickItem* p) { return p->objectName() == QLatin1String("badgeDisplay"); });
            if (const QQuickItem* button =
                    ancestorWhere(item, [](const QQuickItem* p) { return isA(p, "QQuickAbstractButton"); });
                button && !badge) {
                // the label as drawn: its text's own extent, centred where the label is
                const QRectF label =
                    item->mapRectToScene(QRectF((item->width() - std::min(implicitW, item->width())) / 2, 0,
                                                std::min(implicitW, item->width()), item->height()));
                const QRectF text = elide == 0 && wrap == 0
                                        ? item->mapRectToScene(QRectF(0, 0, implicitW, item->height()))
                                        : label;
                if (!contains(sceneRect(button), text, 1.0))
                    fail(state, describe(item) + " is wider than its button " + describe(button));
            }
        }
    }
}

// The notice covers the window, is drawn above every other item there, and no control under it takes a tap.
void TestLayout::checkNoticeOnTop(testsupport::Shell& shell, const QString& state) {
    QQuickWindow* window = shell.window();
    QList<QQuickItem*> all;
    collect(window->contentItem(), all);
    CDisconnectedPopup* notice = nullptr;
    for (QQuickItem* i : all)
        if (auto* p = qobject_cast<CDisconnectedPopup*>(i); p && p->isOpen() && shown(p)) notice = p;
    if (!notice) {
        fail(state, "no disconnection notice on display");
        return;
    }
    const QRectF windowRect(QPointF(0, 0), QSizeF(window->size()));
    const QRectF cover = clippedRect(notice);
    if (!contains(cover, windowRect, 1.0)) fail(state, "the notice does not cover the window");
    QList<QQuickItem*> order;
    paintOrder(window->contentItem(), order);
    const qsizetype noticeAt = order.indexOf(notice);
    for (qsizetype i = noticeAt + 1; i < order.size(); ++i) {
        QQuickItem* item = order[i];
        if (isAncestor(notice, item) || !shown(item)) continue;
        if (!(isText(item) || isTappable(item) || isA(item, "QQuickImage") || isA(item, "QQuickRectangle")))
            continue;
        if (overlaps(clippedRect(item), cover))
            fail(state, describe(item) + " is drawn over the disconnection notice");
    }
    // taps on every control under the notice reach nothing (a tap that did reach one may destroy others)
    QList<QPointer<QQuickItem>> targets;
    for (QQuickItem* item : all)
        if (!isAncestor(notice, item) && shown(item) && isTappable(item)) targets << item;
    for (const QPointer<QQuickItem>& target : targets) {
        if (!target || !notice) continue;
        QQuickItem* item = target;
        const QRectF seen = clippedRect(item);
        if (seen.isEmpty() || !windowRect.contains(seen.center())) continue;
        QPointer<QQuickItem> guard(item);
        const bool focusBefore = item->hasActiveFocus();
        const QVariant checkedBefore = item->property("checked");
        std::unique_ptr<QSignalSpy> pressed;
        if (isA(item, "QQuickAbstractButton"))
            pressed = std::make_unique<QSignalSpy>(item, SIGNAL(pressed()));
        QTest::mouseClick(window, Qt::LeftButton, {}, seen.center().toPoint());
        testsupport::settle();
        const int presses = pressed ? int(pressed->count()) : 0;
        // and nothing under the notice went away (a pop-over that a tap outside it closes)
        for (const QPointer<QQuickItem>& other : targets)
            if (!other || !shown(other)) {
                fail(state,
                     QStringLiteral("a tap at %1,%2 under the disconnection notice closed what lay under it")
                         .arg(seen.center().x())
                         .arg(seen.center().y()));
                return;
            }
        if (!guard) continue;
        if (presses > 0 || (!focusBefore && guard->hasActiveFocus()) ||
            guard->property("checked") != checkedBefore)
            fail(state, describe(guard) + " takes a tap under the disconnection notice");
    }
}

// The warning's panel and arrow lie in the window, clear of the fields, the arrow touching the fields'
// art (it may lie over the logo: it is an overlay, and a phone held upright has no other room for it).
void TestLayout::checkWarningBesideFields(testsupport::Shell& shell, const QString& state) {
    QQuickWindow* window = shell.window();
    QQuickItem* panel = testsupport::find(window, "container");
    QQuickItem* arrow = testsupport::find(window, "arrow");
    QQuickItem* logo = testsupport::find(window, "imageLogo");
    QQuickItem* fields = testsupport::find(window, "loginFieldsImage");
    if (!panel || !arrow || !logo || !fields || !shown(panel)) {
        fail(state, "the warning is not on display");
        return;
    }
    const QRectF windowRect(QPointF(0, 0), QSizeF(window->size()));
    const QRectF p = sceneRect(panel);
    const QRectF a = sceneRect(arrow);
    const QRectF f = sceneRect(fields);
    if (!contains(windowRect, p)) fail(state, "the warning lies outside the window");
    if (overlaps(p, f, 2)) fail(state, "the warning covers the fields");
    // the arrow's tip reaches the fields: within a few units of their art
    const double unit = window->contentItem()->scale();
    const QRectF near = f.adjusted(-6 * unit, -6 * unit, 6 * unit, 6 * unit);
    if (!near.intersects(a)) fail(state, "the warning's arrow points at nothing");
}

QRectF TestLayout::visibleArea(testsupport::Shell& shell, CMeetingView* view) const {
    QQuickItem* stage = view ? view->findChild<QQuickItem*>("stage") : nullptr;
    if (!stage) return {};
    QRectF area = clippedRect(stage).intersected(QRectF(QPointF(0, 0), QSizeF(shell.window()->size())));
    if (TabbedViewNavigator* tabs = shell.tabs())
        if (QQuickItem* bar = tabs->tabBar(); bar && shown(bar))
            area.setBottom(std::min(area.bottom(), sceneRect(bar).top()));
    return area;
}

void TestLayout::checkSharedPicture(testsupport::Shell& shell, World& w, const QString& state) {
    auto* view = qobject_cast<CMeetingView*>(shell.screen(Main::getInstance()->isiPad() ? 0 : 1));
    QVERIFY(view);
    GestureContainer* group = view->group();
    QQuickItem* cursor = view->imgCursor();
    QVERIFY(group && cursor);
    QVERIFY(until([&] { return w.media.playedStreams().contains("desktop"); }));
    rtmp::LocalPublisher* pub = w.media.publish("desktop");
    QVERIFY(pub);
    QVERIFY(until([&] { return group->isVisible(); }));
    pub->sendData("onMetaData", {rtmp::AmfValue::fromQVariant(QVariantMap{
                                    {"type", "FRAME"}, {"width", kShareW}, {"height", kShareH}})});
    MainViewPresentationModel* model = StreamViewerModelLocator::getMainViewPresentationModel();
    QVERIFY(until([&] { return model->videoWidthFromServer() == kShareW; }));
    // a picture of the presenter's screen, decoded into the surface (for the screenshots)
    const QByteArray frame = testsupport::screenVideoKeyFrame(testsupport::slide(QSize(kShareW, kShareH)));
    media::VideoSurface* surface = view->videoSurface();
    QVERIFY(surface);
    quint32 ts = 0;
    int rounds = 0;
    // One key frame at a time (a flood of them is dropped by a decoder that falls behind). The picture
    // is for the screenshots only: the checks below are on the geometry, which does not wait for it.
    const bool decoded = until(
        [&] {
            if (rounds++ % 20 == 0) pub->sendVideo(ts += 40, frame);
            return surface->frameWidth() == kShareW;
        },
        200);
    if (!decoded) qWarning("%s: no decoded picture yet for the screenshot", qPrintable(state));
    const auto sendPointer = [&](int x, int y) {
        pub->sendData("onMetaData",
                      {rtmp::AmfValue::fromQVariant(QVariantMap{{"type", "mouse"}, {"x", x}, {"y", y}})});
        QVERIFY(until([&] { return cursor->isVisible(); }));
        testsupport::settle();
    };
    const auto tip = [&] { return cursor->mapToScene(QPointF(2, 4)); };
    const auto picture = [&] { return sceneRect(group); };

    sendPointer(500, 500);
    checkState(shell, state);
    const QRectF area = visibleArea(shell, view);
    if (!contains(area, picture()))
        fail(state, QStringLiteral("the fitted picture %1,%2 %3x%4 is not inside the visible area "
                                   "%5,%6 %7x%8")
                        .arg(picture().x())
                        .arg(picture().y())
                        .arg(picture().width())
                        .arg(picture().height())
                        .arg(area.x())
                        .arg(area.y())
                        .arg(area.width())
                        .arg(area.height()));
    if (!area.contains(tip()))
        fail(state, "the pointer in the picture's middle is drawn outside the visible area");

    // actual size by a double tap, then pan towards each corner
    QWindow* window = shell.window();
    const QPoint middle = picture().intersected(area).center().toPoint();
    QTest::mouseClick(window, Qt::LeftButton, {}, middle);
    QTest::mouseClick(window, Qt::LeftButton, {}, middle);
    w.clock.advance(400);
    testsupport::settle();
    if (std::abs(group->width() * group->scale() - kShareW) > 1) {
        fail(state,
             QStringLiteral("a double tap does not show the actual size (%1 wide)").arg(group->width()));
        return;
    }
    const auto drag = [&](QPointF from, QPointF to) {
        QTest::mousePress(window, Qt::LeftButton, {}, from.toPoint());
        for (int i = 1; i <= 8; ++i)
            QTest::mouseMove(window, (from + (to - from) * i / 8.0).toPoint());
        QTest::mouseRelease(window, Qt::LeftButton, {}, to.toPoint());
        // a release on the picture is also a tap: let the double-tap window close before the next one
        w.clock.advance(400);
        testsupport::settle();
    };
    const QPointF inset(12, 12);
    const auto onPicture = [&] { return picture().intersected(area); };
    for (int i = 0; i < 3; ++i)
        drag(onPicture().topLeft() + inset, onPicture().bottomRight() - inset); // to the top-left
    const QRectF atTopLeft = picture();
    if (atTopLeft.width() > area.width() && std::abs(atTopLeft.left() - area.left()) > 1.5)
        fail(state, "panning does not reach the picture's left edge");
    if (atTopLeft.height() > area.height() && std::abs(atTopLeft.top() - area.top()) > 1.5)
        fail(state, "panning does not reach the picture's top edge");
    for (int i = 0; i < 3; ++i)
        drag(onPicture().bottomRight() - inset, onPicture().topLeft() + inset); // to the bottom-right
    const QRectF atBottomRight = picture();
    if (atBottomRight.width() > area.width() && std::abs(atBottomRight.right() - area.right()) > 1.5)
        fail(state, QStringLiteral("panning stops %1 before the picture's right edge")
                        .arg(atBottomRight.right() - area.right()));
    if (atBottomRight.height() > area.height() && std::abs(atBottomRight.bottom() - area.bottom()) > 1.5)
        fail(state, QStringLiteral("panning stops %1 before the picture's bottom edge")
                        .arg(atBottomRight.bottom() - area.bottom()));
    sendPointer(990, 990);
    if (!area.contains(tip()))
        fail(state,
             QStringLiteral("a pointer near the picture's bottom-right corner is drawn at %1,%2, outside the "
                            "visible area")
                 .arg(tip().x())
                 .arg(tip().y()));
    shot(shell, state + "-actual-size");
    // back to the fitted view
    const QPoint again = onPicture().center().toPoint();
    QTest::mouseClick(window, Qt::LeftButton, {}, again);
    QTest::mouseClick(window, Qt::LeftButton, {}, again);
    testsupport::settle();
}

void TestLayout::walk_data() {
    QTest::addColumn<QString>("profile");
    QTest::addColumn<Orientation>("orientation");
    QTest::addColumn<QString>("language");
    for (const QString& p : platform::DeviceInfo::profileNames())
        for (Orientation o : {Orientation::Default, Orientation::RotatedLeft})
            QTest::addRow("%s-%s", qPrintable(p), qPrintable(orientationName(o))) << p << o << "en";
    // and in German, where the texts are longer
    for (const QString& p : platform::DeviceInfo::profileNames())
        for (Orientation o : {Orientation::Default, Orientation::RotatedLeft})
            QTest::addRow("%s-%s-de", qPrintable(p), qPrintable(orientationName(o))) << p << o << "de";
}

void TestLayout::walk() {
    QFETCH(QString, profile);
    QFETCH(Orientation, orientation);
    QFETCH(QString, language);
    profile_ = profile;
    orientation_ = orientation;
    language_ = language;
    const Orientation turned =
        platform::DeviceInfo::isPortrait(orientation) ? Orientation::RotatedLeft : Orientation::Default;
    testsupport::resetState(profile);
    if (language != QLatin1String("en")) {
        QString error;
        leftOvers_ = englishLeftOvers(readTranslation(translationFile(), &error));
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QVERIFY2(!leftOvers_.isEmpty(), qPrintable(translationFile()));
        QCOMPARE(testsupport::useLanguage(language), language);
    }
    ApplicationLife::instance().deviceTurned(orientation);
    World w;
    world_ = &w;
    const auto cleanupWorld = qScopeGuard([this] {
        StreamViewerModelLocator::destroy();
        testsupport::settle();
        world_ = nullptr;
    });
    const bool tablet = Main::getInstance()->isiPad();

    { // the login screen, a failed lookup's warning, and the warning after a turn
        testsupport::Shell shell;
        waitForSplash(shell);
        checkState(shell, "login");
        join(shell, "Error: no such meeting");
        QVERIFY(until([&] {
            for (CWarningPopup* p : shell.window()->contentItem()->findChildren<CWarningPopup*>())
                if (p->isOpen()) return true;
            return false;
        }));
        checkState(shell, "login-warning");
        checkWarningBesideFields(shell, "login-warning");
        ApplicationLife::instance().deviceTurned(turned);
        testsupport::settle();
        checkState(shell, "login-warning-turned");
        checkWarningBesideFields(shell, "login-warning-turned");
        ApplicationLife::instance().deviceTurned(orientation);
        testsupport::settle();
    }
    { // sign-up: its own screen on a phone, a pop-up over the login screen on a tablet
        testsupport::Shell shell;
        waitForSplash(shell);
        testsupport::tap(shell.window(), testsupport::find(shell.window(), "signupButton"));
        QVERIFY(until([&] {
            return tablet ? testsupport::find(shell.window(), "signupPanel") != nullptr
                          : shell.stack(0)->activeScreenName() == ScreenCatalogue::SIGNUP;
        }));
        checkState(shell, "signup");
        // its alerts: a field left empty, then the account made (the longest text this screen shows)
        QQuickItem* form =
            tablet ? testsupport::find(shell.window(), "signupView") : shell.stack(0)->activeView();
        QVERIFY(form);
        const auto alertShown = [&] {
            QQuickItem* panel = testsupport::find(shell.window(), "alertPanel");
            return panel && panel->isVisible();
        };
        testsupport::tap(shell.window(), testsupport::find(form, "signupButton"));
        QVERIFY(until(alertShown));
        checkState(shell, "signup-alert");
        testsupport::tap(shell.window(), testsupport::find(shell.window(), "okButton"));
        QVERIFY(until([&] { return !alertShown(); }));
        w.api.signupAnswer = "OK|made|";
        type(shell, "firstName", "Bartholomew");
        type(shell, "lastName", "Featherstonehaugh");
        type(shell, "email", "bartholomew.featherstonehaugh@example.com");
        type(shell, "password1", "a long enough secret");
        type(shell, "password2", "a long enough secret");
        testsupport::tap(shell.window(), testsupport::find(form, "signupButton"));
        QVERIFY(until(alertShown));
        checkState(shell, "signup-created");
    }
    // the meeting, joined through the login screen
    testsupport::Shell shell;
    const QString details = QStringLiteral(
        "rtmpUrl=H&directory=%2Flayout%2Froom&meetingMode=participant&protocols=rtmp&ports=1935&"
        "connectionDelays=3000&desktopStream=desktop&audioStream=conference&chatEnabled=true&"
        "participantListVisible=true&showAudioListenButton=true&meetingHostName=Bartholomew%"
        "20Featherstonehaugh&"
        "meetingHostTitle=Director%20of%20International%20Partnerships&meetingName=Quarterly%20review%20of%"
        "20the%20"
        "regional%20sales%20pipeline&meetingTopic=Numbers%2C%20forecasts%20and%20the%20plan%20for%20next%"
        "20year&"
        "meetingID=123-456-789");
    join(shell, details);
    const QString afterJoin = tablet ? ScreenCatalogue::MEETING : ScreenCatalogue::INFO;
    QVERIFY(until([&] { return shell.stack(0)->activeScreenName() == afterJoin; }));
    Meeting* meeting = StreamViewerModelLocator::getCurrentMeeting();
    QVERIFY(meeting);
    QList<Participant> people{Participant("Hal", "Host", "h1", "host")};
    for (int i = 0; i < 12; ++i)
        people << Participant(kLongName, QStringLiteral("Ortiz-Vanderbilt %1").arg(i),
                              QStringLiteral("u%1").arg(i), "participant");
    meeting->setParticipants(people);
    const QString longLine =
        QStringLiteral("A long line of chat that goes on and on, ") +
        QStringLiteral("with https://example.invalid/an/address/without/any/spaces/at/all/") +
        QString(60, QLatin1Char('x'));
    for (int i = 0; i < 6; ++i)
        w.media.callClient("receiveChat",
                           {QVariantMap{{"chatId", QStringLiteral("c%1").arg(i)},
                                        {"content", longLine},
                                        {"participantName", kLongName},
                                        {"clientId", "someone"},
                                        {"clientMeetingMode", i % 2 ? "host" : "participant"}}});
    testsupport::settle();

    if (!tablet) {
        checkState(shell, "info");
        reveal(testsupport::find(shell.window(), "leaveMeetingButton"));
        checkState(shell, "info-scrolled");
        testsupport::tap(shell.window(), testsupport::find(shell.window(), "leaveMeetingButton"));
        QVERIFY(until([&] {
            return testsupport::find(shell.window(), "cancelPanel") &&
                   shown(testsupport::find(shell.window(), "cancelPanel"));
        }));
        checkState(shell, "leave-confirmation");
        testsupport::tap(shell.window(), testsupport::find(shell.window(), "cancelButton"));
        shell.tabs()->setSelectedIndex(1);
        QVERIFY(until([&] { return shell.screen(1) != nullptr; }));
        checkSharedPicture(shell, w, "meeting");
        shell.tabs()->setSelectedIndex(2);
        QVERIFY(until([&] { return shell.screen(2) != nullptr; }));
        checkState(shell, "participants");
        shell.tabs()->setSelectedIndex(3);
        QVERIFY(until([&] { return shell.screen(3) != nullptr; }));
        checkState(shell, "chat");
        shell.tabs()->setSelectedIndex(0);
        testsupport::settle();
    } else {
        auto* view = qobject_cast<CMeetingView*>(shell.screen(0));
        QVERIFY(view);
        QObject* info = view->infoActionButton()->property("callout").value<QObject*>();
        // the info callout opens by itself
        QVERIFY(until([&] { return info->property("visible").toBool(); }));
        testsupport::settle();
        checkState(shell, "info");
        QQuickItem* leave = testsupport::find(shell.window(), "leaveMeetingButton");
        QVERIFY(leave);
        const QRectF leaveSeen = clippedRect(leave);
        if (!contains(leaveSeen, sceneRect(leave), 1.5))
            fail("info", "\"Leave meeting\" is not wholly in view in its callout");
        testsupport::tap(shell.window(), leave);
        QVERIFY(until([&] {
            return testsupport::find(shell.window(), "confirmationPanel") &&
                   shown(testsupport::find(shell.window(), "confirmationPanel"));
        }));
        checkState(shell, "leave-confirmation");
        testsupport::tap(shell.window(), testsupport::find(shell.window(), "cancelButton"));
        QMetaObject::invokeMethod(info, "close");
        QVERIFY(until([&] { return !info->property("visible").toBool(); }));
        checkSharedPicture(shell, w, "meeting");
        for (const char* name : {"contactsActionButton", "chatActionButton"}) {
            QQuickItem* button = view->findChild<QQuickItem*>(name);
            QVERIFY(button);
            testsupport::tap(shell.window(), button);
            QObject* callout = button->property("callout").value<QObject*>();
            QVERIFY(until([&] { return callout->property("visible").toBool(); }));
            testsupport::settle();
            checkState(shell, QString::fromLatin1(name) == "chatActionButton" ? "chat" : "participants");
            QMetaObject::invokeMethod(callout, "close");
            testsupport::settle();
        }
        // the cover is to lie above an open callout
        QMetaObject::invokeMethod(info, "open");
        QVERIFY(until([&] { return info->property("visible").toBool(); }));
    }
    // the connection is lost: the notice covers everything and takes every tap
    w.media.dropClients();
    QVERIFY(until([&] {
        for (CDisconnectedPopup* p : shell.window()->contentItem()->findChildren<CDisconnectedPopup*>())
            if (p->isOpen()) return true;
        return false;
    }));
    checkState(shell, "disconnected");
    checkNoticeOnTop(shell, "disconnected");
    ApplicationLife::instance().deviceTurned(turned);
    testsupport::settle();
    checkState(shell, "disconnected-turned");
    checkNoticeOnTop(shell, "disconnected-turned");

    for (const QString& f : std::as_const(failures_))
        qWarning("layout: %s", qPrintable(f));
    QVERIFY2(failures_.isEmpty(),
             qPrintable(QStringLiteral("%1 layout faults (listed above)").arg(failures_.size())));
}

// ---- millimetres on the high-density tablet ----

Sizes TestLayout::measureTapTargets(testsupport::Shell& shell, const QString& state) {
    Sizes sizes;
    testsupport::settle();
    shell.window()->grabWindow();
    const double dpi = platform::DeviceInfo::instance().screenDpi();
    // scene units are the window's pixels; the emulated screen's pixels are the window's times its ratio
    const double pixelsPerUnit = shell.window()->devicePixelRatio();
    QList<QQuickItem*> items;
    collect(shell.window()->contentItem(), items);
    QMap<QString, int> seen;
    for (QQuickItem* item : items) {
        if (!shown(item) || !isTappable(item) || clippedRect(item).isEmpty()) continue;
        const QString key = state + ":" + describe(item);
        const QString unique = key + "#" + QString::number(seen[key]++);
        const QRectF r = sceneRect(item);
        sizes.insert(unique, QSizeF(r.width(), r.height()) * pixelsPerUnit / dpi * 25.4);
    }
    return sizes;
}

void TestLayout::walkTablet(const QString& profile, Orientation orientation, Sizes& sizes) {
    testsupport::resetState(profile);
    ApplicationLife::instance().deviceTurned(orientation);
    World w;
    world_ = &w;
    const auto cleanupWorld = qScopeGuard([this] {
        StreamViewerModelLocator::destroy();
        testsupport::settle();
        world_ = nullptr;
    });
    testsupport::Shell shell;
    sizes.insert(measureTapTargets(shell, "login"));
    join(shell,
         QStringLiteral(
             "rtmpUrl=H&directory=%2Flayout%2Fmm&meetingMode=participant&protocols=rtmp&ports=1935&"
             "connectionDelays=3000&desktopStream=desktop&chatEnabled=true&participantListVisible=true&"
             "showAudioListenButton=true"));
    QVERIFY(until([&] { return shell.stack(0)->activeScreenName() == ScreenCatalogue::MEETING; }));
    auto* view = qobject_cast<CMeetingView*>(shell.screen(0));
    QVERIFY(view);
    QObject* info = view->infoActionButton()->property("callout").value<QObject*>();
    QVERIFY(until([&] { return info->property("visible").toBool(); }));
    sizes.insert(measureTapTargets(shell, "info"));
    testsupport::tap(shell.window(), testsupport::find(shell.window(), "leaveMeetingButton"));
    QVERIFY(until([&] { return testsupport::find(shell.window(), "confirmationPanel") != nullptr; }));
    sizes.insert(measureTapTargets(shell, "leave-confirmation"));
}

void TestLayout::tapTargetsKeepTheirSizeOnHighDensity_data() {
    QTest::addColumn<Orientation>("orientation");
    QTest::newRow("portrait") << Orientation::Default;
    QTest::newRow("landscape") << Orientation::RotatedLeft;
}

void TestLayout::tapTargetsKeepTheirSizeOnHighDensity() {
    QFETCH(Orientation, orientation);
    Sizes tablet;
    Sizes hd;
    walkTablet("ipad", orientation, tablet);
    walkTablet("ipad-hd", orientation, hd);
    QVERIFY(!tablet.isEmpty());
    QStringList smaller;
    for (auto it = tablet.cbegin(); it != tablet.cend(); ++it) {
        if (!hd.contains(it.key())) {
            smaller << it.key() + " is missing on ipad-hd";
            continue;
        }
        const QSizeF a = it.value();
        const QSizeF b = hd.value(it.key());
        if (b.width() < a.width() - 0.2 || b.height() < a.height() - 0.2)
            smaller << QStringLiteral("%1: %2x%3 mm on ipad, %4x%5 mm on ipad-hd")
                           .arg(it.key())
                           .arg(a.width(), 0, 'f', 1)
                           .arg(a.height(), 0, 'f', 1)
                           .arg(b.width(), 0, 'f', 1)
                           .arg(b.height(), 0, 'f', 1);
    }
    for (const QString& f : std::as_const(smaller))
        qWarning("smaller: %s", qPrintable(f));
    QVERIFY2(smaller.isEmpty(),
             qPrintable(QStringLiteral("%1 controls smaller on ipad-hd (listed above)").arg(smaller.size())));
}

// ---- the desktop's window of the emulated device ----

void TestLayout::desktopWindowFitsItsScreen_data() {
    QTest::addColumn<QString>("profile");
    QTest::addColumn<Orientation>("orientation");
    QTest::addColumn<QSizeF>("room");
    QTest::newRow("phone on a laptop") << "phone" << Orientation::Default << QSizeF(1366, 768);
    QTest::newRow("phone turned on a laptop") << "phone" << Orientation::RotatedLeft << QSizeF(1366, 768);
    QTest::newRow("ipad-hd on a full-hd screen") << "ipad-hd" << Orientation::Default << QSizeF(1920, 1080);
    QTest::newRow("android fits as it is") << "android" << Orientation::Default << QSizeF(1920, 1080);
}

void TestLayout::desktopWindowFitsItsScreen() {
    QFETCH(QString, profile);
    QFETCH(Orientation, orientation);
    QFETCH(QSizeF, room);
    testsupport::resetState(profile);
    ApplicationLife::instance().deviceTurned(orientation);
    World w;
    world_ = &w;
    const auto cleanupWorld = qScopeGuard([this] { world_ = nullptr; });
    testsupport::Shell shell;
    const platform::DeviceInfo& info = platform::DeviceInfo::instance();
    const QSizeF pixels = info.screenSize() * info.devicePixelRatio();
    const double fit = DeviceScreen::fitScale(pixels, room);
    const double scale = DeviceScreen::present(shell.window(), shell.root, fit);
    testsupport::settle();
    const QSize window = shell.window()->size();
    // whole on the screen, the device's aspect kept, no larger than the device
    QVERIFY2(window.width() <= room.width() + 0.5 && window.height() <= room.height() + 0.5,
             qPrintable(QString::number(fit)));
    QVERIFY(std::abs(double(window.width()) / window.height() - pixels.width() / pixels.height()) < 0.01);
    QVERIFY(fit <= 1.0);
    QCOMPARE(fit == 1.0, pixels.width() <= room.width() && pixels.height() <= room.height());
    QCOMPARE(scale, fit * info.devicePixelRatio());
    // the screens keep their layout size, and taps on the shrunk window reach their controls
    QCOMPARE(shell.root->size(), info.screenSize());
    w.api.settingsAnswer = "Error";
    type(shell, "nameField", "Ann");
    type(shell, "meetingId", "77");
    testsupport::tap(shell.window(), testsupport::find(shell.window(), "joinButton"));
    QVERIFY(until([&] { return w.api.settingsQueries == QStringList{"id=77"}; }));
}

QTEST_MAIN(TestLayout)
#include "tst_layout.moc"
