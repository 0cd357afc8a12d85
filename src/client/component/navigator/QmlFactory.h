#pragma once
// Makes objects of the types of the Parlivo QML module by name, in the engine of an object that QML
// made. The screen stacks use it for screens, the screens for their pop-ups: each is made anew when it
// is shown. The made object belongs to C++ (its QObject parent), never to the JavaScript collector.

#include <QObject>
#include <QString>
#include <QVariantMap>

class QQmlEngine;

class QmlFactory {
public:
    QmlFactory() = delete;

    // Null, with the errors logged, when `context` has no engine or the type cannot be made.
    static QObject* create(const QObject* context, const QString& typeName,
                           const QVariantMap& properties = {}, QObject* parent = nullptr);
    static QObject* create(QQmlEngine* engine, const QString& typeName, const QVariantMap& properties = {},
                           QObject* parent = nullptr);

    template <class T>
    static T* createAs(const QObject* context, const QString& typeName, const QVariantMap& properties = {},
                       QObject* parent = nullptr) {
        QObject* o = create(context, typeName, properties, parent);
        T* typed = qobject_cast<T*>(o);
        if (o && !typed) delete o;
        return typed;
    }
};
