#pragma once
// The login screen's behaviour: takes the attendee's name and the meeting ID (typed, or handed over by
// a "parlivo:" link), looks the meeting up, waits for the meeting's connection and then replaces itself
// in its stack with the info screen (phones) or the meeting screen (tablets). It also opens sign-up
// and the privacy policy.

#include "views/BaseView.h"

#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QSizeF>
#include <QStringList>

class CWarningPopup;
class CSignupWrapperAlert;
class Meeting;

class CLoginView : public BaseView {
    Q_OBJECT
    QML_ELEMENT
    Q_MOC_INCLUDE("component/alert/CWarningPopup.h")
    Q_MOC_INCLUDE("views/signup/CSignupWrapperAlert.h")
    Q_PROPERTY(QQuickItem* nameField READ nameField WRITE setNameField NOTIFY controlsChanged)
    Q_PROPERTY(QQuickItem* meetingId READ meetingId WRITE setMeetingId NOTIFY controlsChanged)
    Q_PROPERTY(
        QQuickItem* loginFieldsImage READ loginFieldsImage WRITE setLoginFieldsImage NOTIFY controlsChanged)
    Q_PROPERTY(QString inputErrorText READ inputErrorText NOTIFY inputErrorTextChanged)
    Q_PROPERTY(bool showSpinner READ showSpinner NOTIFY showSpinnerChanged)
    Q_PROPERTY(bool extrasVisible READ extrasVisible NOTIFY extrasVisibleChanged)
    Q_PROPERTY(bool tablet READ tablet NOTIFY variantChanged)
    Q_PROPERTY(QString logoSource READ logoSource NOTIFY variantChanged)
    Q_PROPERTY(QString fieldsSource READ fieldsSource NOTIFY variantChanged)
    Q_PROPERTY(QString joinButtonSkin READ joinButtonSkin NOTIFY variantChanged)
    Q_PROPERTY(QString signupButtonSkin READ signupButtonSkin NOTIFY variantChanged)
    Q_PROPERTY(double buttonWidth READ buttonWidth NOTIFY variantChanged)
    Q_PROPERTY(double fieldWidth READ fieldWidth NOTIFY variantChanged)
    Q_PROPERTY(CWarningPopup* wp READ warningPopup NOTIFY warningPopupChanged)
    Q_PROPERTY(CSignupWrapperAlert* signupViewWrapper READ signupViewWrapper NOTIFY signupViewWrapperChanged)
public:
    static inline const QString NAME_REQUIRED = QStringLiteral(QT_TR_NOOP("Name is a required field."));
    static inline const QString MEETING_ID_REQUIRED =
        QStringLiteral(QT_TR_NOOP("Meeting Id is a required field."));
    static inline const QString LOOKUP_FAILED = QStringLiteral(QT_TR_NOOP(
        "Please double-check your meeting ID. If you still can not join, please contact us for support."));
    static inline const QString PRIVACY_POLICY_PATH = QStringLiteral("/policies/privacy");

    explicit CLoginView(QQuickItem* parent = nullptr);
    ~CLoginView() override;

    QQuickItem* nameField() const { return nameField_; }
    void setNameField(QQuickItem* item);
    QQuickItem* meetingId() const { return meetingId_; }
    void setMeetingId(QQuickItem* item);
    QQuickItem* loginFieldsImage() const { return loginFieldsImage_; }
    void setLoginFieldsImage(QQuickItem* item);
    QString inputErrorText() const { return inputErrorText_; }
    bool showSpinner() const { return showSpinner_; }
    bool extrasVisible() const { return extrasVisible_; }
    bool tablet() const { return tablet_; }
    QString logoSource() const;
    QString fieldsSource() const;
    QString joinButtonSkin() const {
        return tablet_ ? QStringLiteral("JoinButtonIPad") : QStringLiteral("JoinButton");
    }
    QString signupButtonSkin() const {
        return tablet_ ? QStringLiteral("SignUpButtonIPad") : QStringLiteral("SignUpButton");
    }
    double buttonWidth() const;
    double fieldWidth() const;
    CWarningPopup* warningPopup() const;
    CSignupWrapperAlert* signupViewWrapper() const;

    // ---- decisions ----
    // The validation message for the two fields ("" when both hold text).
    static QString validate(const QString& name, const QString& nameDefault, const QString& meetingId,
                            const QString& meetingIdDefault);
    // The screen that replaces the login screen once the meeting is connected.
    static QString screenAfterJoin(bool isiPad);
    // The privacy policy page: the web site's host over HTTPS, path "/policies/privacy".
    static QUrl privacyPolicyUrl(const QString& webSiteUrl);
    // The pairs of a "parlivo:" link that may reach the parameter set.
    static const QStringList& invocationKeys();
    // The items of an invocation argument that name those keys ("key=value" pieces, still encoded):
    // the scheme prefix is removed and the rest split at "&", as the parameter set reads a query string.
    static QStringList invocationPairs(const QString& argument, QStringList* ignoredKeys = nullptr);
    // Whether a lookup that succeeded replaces the locator's meeting: when it is connected (a meeting
    // from before), or when it is still trying to reach another meeting than the settings just stored.
    static bool meetingNeedsReset(const Meeting* meeting);
    // Where the warning goes, pointing at the fields: above them where there is room (the logo's
    // place), else beside them in landscape, else below them; kept on the screen. `arrowSide` is the
    // side of the panel the arrow stands on ("bottom", "right" or "top").
    struct WarningPlacement {
        QPointF at;
        QString arrowSide;
        bool operator==(const WarningPlacement& o) const { return at == o.at && arrowSide == o.arrowSide; }
    };
    static WarningPlacement warningPlacement(bool portrait, const QRectF& fieldsInWindow, const QSizeF& panel,
                                             const QSizeF& arrow, const QSizeF& stage);

    // ---- the layout's calls ----
    Q_INVOKABLE void join();
    Q_INVOKABLE void signup();
    Q_INVOKABLE void nameEntered();
    Q_INVOKABLE void meetingIdEntered();
    Q_INVOKABLE void fieldFocused();
    Q_INVOKABLE void openPrivacyPolicy();

signals:
    void controlsChanged();
    void inputErrorTextChanged();
    void showSpinnerChanged();
    void extrasVisibleChanged();
    void variantChanged();
    void warningPopupChanged();
    void signupViewWrapperChanged();

protected:
    void classBegin() override;
    void onAddEventHandler() override;
    void onRemoveEventHandler() override;

private:
    void onInvoke(const QStringList& arguments);
    void onLookupSucceeded();
    void onLookupFailed();
    // Places the open warning beside the fields for the orientation the screen is in now.
    void placeWarning();
    void onConnectionEstablished();
    void closeWarning();
    bool signupPopupOpen() const;
    void setInputErrorText(const QString& text);
    void setShowSpinner(bool on);
    void setExtrasVisible(bool on);

    QPointer<QQuickItem> nameField_;
    QPointer<QQuickItem> meetingId_;
    QPointer<QQuickItem> loginFieldsImage_;
    QPointer<CWarningPopup> wp_;
    QPointer<CSignupWrapperAlert> signupViewWrapper_;
    QString inputErrorText_ = QStringLiteral("");
    bool showSpinner_ = false;
    bool extrasVisible_ = true;
    bool tablet_ = false;
    bool pad3_ = false;
    bool establishedSubscribed_ = false;
    QList<QMetaObject::Connection> keyboardConnections_;
};
