#include "views/signup/CSignupWrapperAlert.h"

#include "views/signup/CSignupView.h"

void CSignupWrapperAlert::setSignupView(CSignupView* view) {
    if (view == signupView_) return;
    if (signupView_) disconnect(signupView_, nullptr, this, nullptr);
    signupView_ = view;
    if (view) connect(view, &BaseView::popupClose, this, &CSignupWrapperAlert::close);
    emit signupViewChanged();
}

QRectF CSignupWrapperAlert::panelRect(const QSizeF& popup, const QSizeF& view) {
    const QSizeF size(view.width() + 160, view.height() + 155);
    const QPointF centre(popup.width() / 2, popup.height() / 2 + 20);
    return QRectF(centre.x() - size.width() / 2, centre.y() - size.height() / 2, size.width(), size.height());
}

void CSignupWrapperAlert::open(QQuickItem* owner) {
    const bool wasOpen = isOpen();
    CFullScreenPopup::open(owner);
    if (!wasOpen && isOpen() && signupView_) signupView_->addedToContainer(nullptr);
}

void CSignupWrapperAlert::close() {
    if (!isOpen()) return;
    if (signupView_) {
        CSignupView* view = signupView_;
        view->removedFromContainer();
        view->setVisible(false);
        view->setParentItem(nullptr);
        view->deleteLater();
        signupView_ = nullptr;
        emit signupViewChanged();
    }
    CFullScreenPopup::close();
}

CSignupView* CSignupWrapperAlert::signupView() const {
    return signupView_;
}
