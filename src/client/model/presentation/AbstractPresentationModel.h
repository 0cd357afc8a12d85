#pragma once
// The base of the presentation models. It is never created as itself, and every model runs its own
// initialize() exactly once, after it is fully constructed.
//
// C++ gives a base constructor the base's dynamic type: a check or a virtual call made there cannot see
// the derived class. So models are made only through create<T>(), which constructs T completely, then
// applies the abstract-class guard to the finished object and calls initialize() once. Constructors take
// a ConstructionKey that only create<T>() can make, so no other way of making a model exists.

#include <QObject>
#include <memory>
#include <type_traits>
#include <utility>

class AbstractPresentationModel : public QObject {
    Q_OBJECT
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

    explicit AbstractPresentationModel(ConstructionKey, QObject* parent = nullptr);
    ~AbstractPresentationModel() override;

    bool isInitialized() const { return initialized_; }

protected:
    // Runs once, on the complete object; empty here.
    virtual void initialize();

private:
    void completeConstruction();
    bool initialized_ = false;
};
