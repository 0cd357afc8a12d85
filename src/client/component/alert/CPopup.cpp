#include "component/alert/CPopup.h"

#include <QQuickWindow>

CPopup::CPopup(QQuickItem* parent) : QQuickItem(parent) {
    setVisible(false);
}

void CPopup::open(QQuickItem* owner) {
    if (!owner) return;
    QQuickItem* layer = owner->window() ? owner->window()->contentItem() : owner;
    if (owner != owner_) {
        owner_ = owner;
        emit ownerChanged();
    }
    setParentItem(layer);
    setZ(layerZ_);
    setVisible(true);
    if (open_) return;
    open_ = true;
    emit isOpenChanged();
    emit opened();
}

void CPopup::close() {
    if (!open_) return;
    open_ = false;
    setVisible(false);
    setParentItem(nullptr);
    emit isOpenChanged();
    emit closed();
}

void CFullScreenPopup::setRect(QQuickItem* item) {
    if (item == rect_) return;
    rect_ = item;
    emit rectChanged();
}
