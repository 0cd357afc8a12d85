#pragma once
// The change of an observable field of a presentation model, raised on the model's own dispatcher
// (never on the EventBus): the field's name, its value before and after, and the model it belongs to.

#include "control/event/AbstractCorvaniEvent.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>

class PropertyChangeEvent : public AbstractCorvaniEvent {
public:
    static inline const QString PROPERTY_CHANGE = QStringLiteral("propertyChange");

    PropertyChangeEvent(const QString& property, const QVariant& oldValue, const QVariant& newValue,
                        QObject* source)
        : AbstractCorvaniEvent(PROPERTY_CHANGE), property(property), oldValue(oldValue), newValue(newValue),
          source(source) {}

    std::unique_ptr<AbstractCorvaniEvent> clone() const override {
        return std::unique_ptr<AbstractCorvaniEvent>(new PropertyChangeEvent(*this));
    }

    QString property;
    QVariant oldValue;
    QVariant newValue;
    QPointer<QObject> source;

protected:
    PropertyChangeEvent(const PropertyChangeEvent&) = default;
};
