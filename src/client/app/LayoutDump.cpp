#include "LayoutDump.h"

#include <QAccessible>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSaveFile>
#include <QSocketNotifier>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcLayoutDump, "parlivo.app.layout")

namespace {
int g_pipe[2] = {-1, -1};

void onSignal(int) {
    const char c = 1;
    [[maybe_unused]] ssize_t n = ::write(g_pipe[1], &c, 1);
}

QString accessibleName(QQuickItem* item) {
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(item);
    return iface ? iface->text(QAccessible::Name) : QString();
}

QString accessibleRole(QQuickItem* item) {
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(item);
    if (!iface) return {};
    switch (iface->role()) {
    case QAccessible::Button:
        return QStringLiteral("button");
    case QAccessible::EditableText:
        return QStringLiteral("text field");
    case QAccessible::StaticText:
        return QStringLiteral("text");
    case QAccessible::PageTab:
        return QStringLiteral("tab");
    case QAccessible::CheckBox:
        return QStringLiteral("check box");
    case QAccessible::Graphic:
        return QStringLiteral("image");
    default:
        return {};
    }
}
} // namespace

LayoutDump::LayoutDump(QQuickWindow* window, QString path, QObject* parent)
    : QObject(parent), window_(window), path_(std::move(path)) {}

LayoutDump::~LayoutDump() {
    if (notifier_) std::signal(SIGUSR1, SIG_DFL);
}

bool LayoutDump::install() {
    if (::pipe(g_pipe) != 0) return false;
    ::fcntl(g_pipe[1], F_SETFL, O_NONBLOCK);
    notifier_ = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this] {
        char c[16];
        [[maybe_unused]] ssize_t n = ::read(g_pipe[0], c, sizeof c);
        write();
    });
    std::signal(SIGUSR1, onSignal);
    return true;
}

void LayoutDump::collect(QQuickItem* item, QJsonArray& out) const {
    if (!item || !item->isVisible() || item->opacity() <= 0.0) return;
    const QString name = accessibleName(item);
    if (!item->objectName().isEmpty() || !name.isEmpty()) {
        const QPointF topLeft = item->mapToGlobal(QPointF(0, 0));
        const QPointF bottomRight = item->mapToGlobal(QPointF(item->width(), item->height()));
        QJsonObject o{{QStringLiteral("x"), topLeft.x()},
                      {QStringLiteral("y"), topLeft.y()},
                      {QStringLiteral("w"), bottomRight.x() - topLeft.x()},
                      {QStringLiteral("h"), bottomRight.y() - topLeft.y()},
                      {QStringLiteral("enabled"), item->isEnabled()}};
        if (!item->objectName().isEmpty()) o.insert(QStringLiteral("objectName"), item->objectName());
        if (!name.isEmpty()) o.insert(QStringLiteral("name"), name);
        const QString role = accessibleRole(item);
        if (!role.isEmpty()) o.insert(QStringLiteral("role"), role);
        o.insert(QStringLiteral("type"), QString::fromLatin1(item->metaObject()->className()));
        // a switch or a check box tells whether it is on
        if (item->property("checkable").toBool())
            o.insert(QStringLiteral("checked"), item->property("checked").toBool());
        out.append(o);
    }
    for (QQuickItem* child : item->childItems())
        collect(child, out);
}

bool LayoutDump::write() {
    // the controls answer accessibility queries (role, name) only while accessibility is on
    if (!QAccessible::isActive()) QAccessible::setActive(true);
    QJsonArray items;
    collect(window_->contentItem(), items);
    const QPoint origin = window_->mapToGlobal(QPoint(0, 0));
    const QJsonObject doc{{QStringLiteral("serial"), double(++serial_)},
                          {QStringLiteral("window"),
                           QJsonObject{{QStringLiteral("x"), origin.x()},
                                       {QStringLiteral("y"), origin.y()},
                                       {QStringLiteral("w"), window_->width()},
                                       {QStringLiteral("h"), window_->height()},
                                       {QStringLiteral("devicePixelRatio"), window_->devicePixelRatio()}}},
                          {QStringLiteral("items"), items}};
    QSaveFile file(path_);
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(QJsonDocument(doc).toJson(QJsonDocument::Compact)) < 0 || !file.commit()) {
        qCWarning(lcLayoutDump).noquote()
            << "cannot write the layout to" << path_ << ":" << file.errorString();
        return false;
    }
    return true;
}
