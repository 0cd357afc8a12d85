#include "model/presentation/AbstractPresentationModel.h"

#include "utilities/OOPatternHelper.h"

AbstractPresentationModel::AbstractPresentationModel(ConstructionKey, QObject* parent) : QObject(parent) {}

AbstractPresentationModel::~AbstractPresentationModel() = default;

void AbstractPresentationModel::initialize() {}

void AbstractPresentationModel::completeConstruction() {
    OOPatternHelper::ensureAbstractClass(&AbstractPresentationModel::staticMetaObject, this,
                                         QStringLiteral("AbstractPresentationModel"));
    if (initialized_) return;
    initialized_ = true;
    initialize();
}
