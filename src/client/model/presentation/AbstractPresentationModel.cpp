#include "model/presentation/AbstractPresentationModel.h"

#include "control/EventBus.h"
#include "model/StreamViewerModelLocator.h"
#include "utilities/OOPatternHelper.h"

AbstractPresentationModel::AbstractPresentationModel(ConstructionKey, QObject* parent)
    : QObject(parent), locator_(StreamViewerModelLocator::existingInstance()), dispatcher_(this) {}

AbstractPresentationModel::~AbstractPresentationModel() = default;

void AbstractPresentationModel::initialize() {}

void AbstractPresentationModel::completeConstruction() {
    OOPatternHelper::ensureAbstractClass(&AbstractPresentationModel::staticMetaObject, this,
                                         QStringLiteral("AbstractPresentationModel"));
    if (initialized_) return;
    initialized_ = true;
    initialize();
}

EventBus& AbstractPresentationModel::eventBus() const {
    return EventBus::getInstance();
}

StreamViewerModelLocator* AbstractPresentationModel::streamViewerModelLocator() const {
    return static_cast<StreamViewerModelLocator*>(locator_.data());
}

void AbstractPresentationModel::setStreamViewerModelLocator(StreamViewerModelLocator*) {}

ModelEventDispatcher::ListenerId
AbstractPresentationModel::addEventListener(const QString& type, QObject* owner,
                                            ModelEventDispatcher::Listener listener, bool useCapture,
                                            int priority, bool useWeakReference) {
    return dispatcher_.addEventListener(type, owner, std::move(listener), useCapture, priority,
                                        useWeakReference);
}

void AbstractPresentationModel::removeEventListener(const QString& type, const QObject* owner,
                                                    bool useCapture) {
    dispatcher_.removeEventListener(type, owner, useCapture);
}

void AbstractPresentationModel::removeEventListener(ModelEventDispatcher::ListenerId id) {
    dispatcher_.removeEventListener(id);
}

bool AbstractPresentationModel::dispatchEvent(AbstractCorvaniEvent& event) {
    return dispatcher_.dispatchEvent(event);
}

bool AbstractPresentationModel::hasEventListener(const QString& type) const {
    return dispatcher_.hasEventListener(type);
}

bool AbstractPresentationModel::willTrigger(const QString& type) const {
    return dispatcher_.willTrigger(type);
}

void AbstractPresentationModel::notifyPropertyChange(const char* property, const QVariant& oldValue,
                                                     const QVariant& newValue) {
    if (!dispatcher_.hasEventListener(PropertyChangeEvent::PROPERTY_CHANGE)) return;
    PropertyChangeEvent event(QString::fromLatin1(property), oldValue, newValue, this);
    dispatcher_.dispatchEvent(event);
}
