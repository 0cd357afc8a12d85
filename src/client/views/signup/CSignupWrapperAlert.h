#pragma once
// The tablets' pop-up around the sign-up screen. It closes when its sign-up screen says it is done
// (popupClose) and on a tap anywhere outside the screen; on closing the screen is taken out, so that
// its removal handling runs. The login screen makes a new one for each press of its sign-up button.

#include "component/alert/CPopup.h"

#include <QPointer>
#include <QRectF>

class CSignupView;

class CSignupWrapperAlert : public CFullScreenPopup {
    Q_OBJECT
    QML_ELEMENT
    Q_MOC_INCLUDE("views/signup/CSignupView.h")
    Q_PROPERTY(CSignupView* signupView READ signupView WRITE setSignupView NOTIFY signupViewChanged)
public:
    explicit CSignupWrapperAlert(QQuickItem* parent = nullptr) : CFullScreenPopup(parent) {}

    CSignupView* signupView() const;
    void setSignupView(CSignupView* view);

    // The panel behind the screen: 160 units wider and 155 higher than the screen, centred
    // horizontally, its centre 20 units below the pop-up's centre.
    static QRectF panelRect(const QSizeF& popup, const QSizeF& view);
    Q_INVOKABLE QRectF panelRectFor(double popupWidth, double popupHeight, double viewWidth,
                                    double viewHeight) const {
        return panelRect(QSizeF(popupWidth, popupHeight), QSizeF(viewWidth, viewHeight));
    }

    void open(QQuickItem* owner) override;
    void close() override;
    Q_INVOKABLE void tapOutside() { close(); }

signals:
    void signupViewChanged();

private:
    QPointer<CSignupView> signupView_;
};
