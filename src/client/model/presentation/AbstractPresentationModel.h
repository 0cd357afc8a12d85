#pragma once
// The base of the presentation models. It is never created as itself, and every model runs its own
// initialize() exactly once, after it is fully constructed.
//
// C++ gives a base constructor the base's dynamic type: a check or a virtual call made there cannot see
// the derived class. So models are made only through create<T>(), which constructs T completely, then
// applies the abstract-class guard to the finished object and calls initialize() once. Constructors take
// a ConstructionKey that only create<T>() can make, so no other way of making a model exists.
//
// Changes: every observable field is a Qt property with a change signal (QML binds to those), and
// the same change is also raised as a PropertyChangeEvent on the model's own dispatcher, reached
// through addEventListener and its siblings, for C++ parts that listen the way the rest of the
// client listens to events.

#include "model/presentation/ModelEventDispatcher.h"
#include "model/presentation/PropertyChangeEvent.h"

#include <QObject>
#include <QPointer>
#include <QVariant>
#include <cmath>
#include <memory>
#include <type_traits>
#include <utility>

class EventBus;
class StreamViewerModelLocator;

class AbstractPresentationModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(StreamViewerModelLocator* streamViewerModelLocator READ streamViewerModelLocator WRITE
                   setStreamViewerModelLocator NOTIFY streamViewerModelLocatorChanged)
    Q_MOC_INCLUDE("model/StreamViewerModelLocator.h")
public:
    // Proof that a constructor runs on behalf of create<T>().
    class ConstructionKey {
        friend class AbstractPresentationModel;
        ConstructionKey() = default;
    };

    // Makes a T (T's constructor takes a ConstructionKey first, then `args`), applies the guard (throws
    // InstantiatedAbstractException when T is this class itself) and runs T's initialize() once.
    template <class T, class... Args> static std::unique_ptr<T> create(Args&&... args) {
        static_assert(std::is_base_of_v<AbstractPresentationModel, T>,
                      "create<T>() makes presentation models");
        static_assert(
            QtPrivate::HasQ_OBJECT_Macro<T>::Value,
            "a presentation model needs Q_OBJECT: the guard tells classes apart by their meta-object");
        std::unique_ptr<T> model(new T(ConstructionKey(), std::forward<Args>(args)...));
        model->completeConstruction();
        return model;
    }

    // Keeps the locator that exists at this moment (models are made by it); none is made here.
    explicit AbstractPresentationModel(ConstructionKey, QObject* parent = nullptr);
    ~AbstractPresentationModel() override;

    bool isInitialized() const { return initialized_; }

    EventBus& eventBus() const;
    StreamViewerModelLocator* streamViewerModelLocator() const;
    // Accepted and ignored: the model stays with the locator that made it.
    void setStreamViewerModelLocator(StreamViewerModelLocator* locator);

    // ---- the model's own dispatcher ----
    ModelEventDispatcher::ListenerId addEventListener(const QString& type, QObject* owner,
                                                      ModelEventDispatcher::Listener listener,
                                                      bool useCapture = false, int priority = 0,
                                                      bool useWeakReference = false);
    void removeEventListener(const QString& type, const QObject* owner, bool useCapture = false);
    void removeEventListener(ModelEventDispatcher::ListenerId id);
    bool dispatchEvent(AbstractCorvaniEvent& event);
    bool hasEventListener(const QString& type) const;
    bool willTrigger(const QString& type) const;

signals:
    void streamViewerModelLocatorChanged();

protected:
    // Runs once, on the complete object; empty here.
    virtual void initialize();

    // Raises the PropertyChangeEvent of one field, when anybody listens for it.
    void notifyPropertyChange(const char* property, const QVariant& oldValue, const QVariant& newValue);

    // Assigns an observable field: nothing when the value is the same; otherwise stores it, emits the
    // field's Qt change signal and raises the PropertyChangeEvent.
    template <class T, class C>
    bool setObservable(T& field, const T& value, const char* property, void (C::*signal)()) {
        static_assert(std::is_base_of_v<AbstractPresentationModel, C>, "the signal of a model");
        if (sameValue(field, value)) return false;
        T old = std::move(field);
        field = value;
        emit(static_cast<C*>(this)->*signal)();
        notifyPropertyChange(property, QVariant::fromValue(old), QVariant::fromValue(value));
        return true;
    }

private:
    template <class T> static bool sameValue(const T& a, const T& b) {
        if constexpr (std::is_floating_point_v<T>)
            return a == b || (std::isnan(a) && std::isnan(b));
        else if constexpr (std::is_same_v<T, QString>)
            return a == b && a.isNull() == b.isNull();
        else
            return a == b;
    }

    void completeConstruction();
    bool initialized_ = false;
    QPointer<QObject> locator_; // the StreamViewerModelLocator
    ModelEventDispatcher dispatcher_;
};
