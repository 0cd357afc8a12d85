#include "component/navigator/QmlFactory.h"

#include "utilities/logging/SimpleLogger.h"

#include <QHash>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QRegularExpression>

namespace {

// One compiled component per engine and type.
QQmlComponent* componentFor(QQmlEngine* engine, const QString& typeName) {
    static QHash<QQmlEngine*, QHash<QString, QPointer<QQmlComponent>>> cache;
    QPointer<QQmlComponent>& slot = cache[engine][typeName];
    if (slot) return slot;
    auto* component = new QQmlComponent(engine, engine);
    QObject::connect(engine, &QObject::destroyed, [engine] { cache.remove(engine); });
    component->setData(
        QStringLiteral("import Parlivo\n%1 {}\n").arg(typeName).toUtf8(),
        // in the module's own directory, so that its types resolve whatever the engine's import paths
        QUrl(QStringLiteral("qrc:/qt/qml/Parlivo/%1-instance.qml").arg(typeName.toLower())));
    slot = component;
    return component;
}

} // namespace

QObject* QmlFactory::create(const QObject* context, const QString& typeName, const QVariantMap& properties,
                            QObject* parent) {
    QQmlEngine* engine = context ? qmlEngine(context) : nullptr;
    if (!engine) {
        SimpleLogger::log(QStringLiteral("QmlFactory: no QML engine to make ") + typeName);
        return nullptr;
    }
    return create(engine, typeName, properties, parent);
}

QObject* QmlFactory::create(QQmlEngine* engine, const QString& typeName, const QVariantMap& properties,
                            QObject* parent) {
    // only plain type names reach the component text
    static const QRegularExpression typeNamePattern(QStringLiteral("\\A[A-Z][A-Za-z0-9_]*\\z"));
    if (!engine || !typeNamePattern.match(typeName).hasMatch()) {
        SimpleLogger::log(QStringLiteral("QmlFactory: refused type name ") + typeName);
        return nullptr;
    }
    QQmlComponent* component = componentFor(engine, typeName);
    if (component->isError()) {
        SimpleLogger::log(QStringLiteral("QmlFactory: ") + component->errorString());
        return nullptr;
    }
    QObject* object = component->createWithInitialProperties(properties, engine->rootContext());
    if (!object) {
        SimpleLogger::log(QStringLiteral("QmlFactory: could not make ") + typeName + QStringLiteral(": ") +
                          component->errorString());
        return nullptr;
    }
    QQmlEngine::setObjectOwnership(object, QQmlEngine::CppOwnership);
    if (parent) object->setParent(parent);
    return object;
}
