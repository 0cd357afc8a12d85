#pragma once
// The sign-up screen's behaviour: first name, last name, e-mail address and a password typed twice;
// checks them, sends the account request through Main and shows the outcome in a one-button alert.
// On a phone it stands in tab 0's stack in place of the login screen; on a tablet it sits in the
// SignupWrapperAlert pop-up over the login screen and says it is done with popupClose().

#include "views/BaseView.h"

#include <QPointer>

class CNativeAlert;
class DataLoaderEvent;

class CSignupView : public BaseView {
    Q_OBJECT
    QML_ELEMENT
    Q_MOC_INCLUDE("component/alert/CNativeAlert.h")
    Q_PROPERTY(QQuickItem* firstName READ firstName WRITE setFirstName NOTIFY controlsChanged)
    Q_PROPERTY(QQuickItem* lastName READ lastName WRITE setLastName NOTIFY controlsChanged)
    Q_PROPERTY(QQuickItem* email READ email WRITE setEmail NOTIFY controlsChanged)
    Q_PROPERTY(QQuickItem* password1 READ password1 WRITE setPassword1 NOTIFY controlsChanged)
    Q_PROPERTY(QQuickItem* password2 READ password2 WRITE setPassword2 NOTIFY controlsChanged)
    Q_PROPERTY(QString inputErrorText READ inputErrorText NOTIFY inputErrorTextChanged)
    Q_PROPERTY(bool showSpinner READ showSpinner NOTIFY showSpinnerChanged)
    Q_PROPERTY(bool group1Visible READ group1Visible NOTIFY groupsChanged)
    Q_PROPERTY(bool group2Visible READ group2Visible NOTIFY groupsChanged)
    Q_PROPERTY(bool group3Visible READ group3Visible NOTIFY groupsChanged)
    Q_PROPERTY(bool signupButtonVisible READ signupButtonVisible NOTIFY groupsChanged)
    Q_PROPERTY(bool phone READ phone NOTIFY variantChanged)
    Q_PROPERTY(double signupButtonWidth READ signupButtonWidth NOTIFY variantChanged)
    Q_PROPERTY(double fieldWidth READ fieldWidth NOTIFY variantChanged)
    Q_PROPERTY(QString doubleFieldSource READ doubleFieldSource NOTIFY variantChanged)
    Q_PROPERTY(QString singleFieldSource READ singleFieldSource NOTIFY variantChanged)
    Q_PROPERTY(QString logoSource READ logoSource NOTIFY variantChanged)
    Q_PROPERTY(CNativeAlert* nativeAlert READ nativeAlert NOTIFY nativeAlertChanged)
public:
    static inline const QString TITLE = QStringLiteral(QT_TR_NOOP("Sign up"));
    static inline const QString FIRST_NAME_REQUIRED =
        QStringLiteral(QT_TR_NOOP("First Name is a required field."));
    static inline const QString LAST_NAME_REQUIRED =
        QStringLiteral(QT_TR_NOOP("Last Name is a required field."));
    static inline const QString EMAIL_REQUIRED = QStringLiteral(QT_TR_NOOP("Email is a required field."));
    static inline const QString EMAIL_MALFORMED =
        QStringLiteral(QT_TR_NOOP("Email is not correctly formated."));
    static inline const QString PASSWORDS_DIFFER =
        QStringLiteral(QT_TR_NOOP("Password fields do not match."));

    // The fields in the order Enter moves through them on a tablet.
    enum Field { FirstName = 0, LastName, Email, Password1, Password2, FieldCount };

    explicit CSignupView(QQuickItem* parent = nullptr);

    QQuickItem* firstName() const { return fields_[FirstName]; }
    QQuickItem* lastName() const { return fields_[LastName]; }
    QQuickItem* email() const { return fields_[Email]; }
    QQuickItem* password1() const { return fields_[Password1]; }
    QQuickItem* password2() const { return fields_[Password2]; }
    void setFirstName(QQuickItem* f) { setField(FirstName, f); }
    void setLastName(QQuickItem* f) { setField(LastName, f); }
    void setEmail(QQuickItem* f) { setField(Email, f); }
    void setPassword1(QQuickItem* f) { setField(Password1, f); }
    void setPassword2(QQuickItem* f) { setField(Password2, f); }

    QString inputErrorText() const { return inputErrorText_; }
    bool showSpinner() const { return showSpinner_; }
    bool group1Visible() const { return groups_[0]; }
    bool group2Visible() const { return groups_[1]; }
    bool group3Visible() const { return groups_[2]; }
    bool signupButtonVisible() const { return signupButtonVisible_; }
    bool phone() const { return phone_; }
    double signupButtonWidth() const;
    double fieldWidth() const;
    QString doubleFieldSource() const;
    QString singleFieldSource() const;
    QString logoSource() const;
    CNativeAlert* nativeAlert() const;

    // ---- decisions ----
    struct Input {
        QString firstName, firstNameDefault;
        QString lastName, lastNameDefault;
        QString email, emailDefault;
        QString password1, password2;
    };
    // The first failing rule's message, "" when the input may be sent.
    static QString validate(const Input& input);
    // The text of a refusal for the user: the second "|"-separated field, or the whole message when it
    // holds no "|".
    static QString failureText(const QString& message);
    // The alert after an account was made, naming the host of the service's web site.
    static QString successText(const QString& webSiteUrl);
    // Which of the three groups stay shown while a field of `group` (0, 1, 2) has the focus on a phone.
    static std::array<bool, 3> groupsForFocus(int group);

    // ---- the layout's calls ----
    Q_INVOKABLE void signUp();
    Q_INVOKABLE void cancel();
    Q_INVOKABLE void back() { cancel(); }
    // A field of group 0 (names), 1 (e-mail) or 2 (passwords) gained the focus.
    Q_INVOKABLE void fieldFocused(int group);
    // The user moved on past the last field by keyboard: every group and the button show again.
    Q_INVOKABLE void fieldsLeft() { showAllGroups(); }
    // Enter in a field (Field).
    Q_INVOKABLE void fieldEntered(int field);

signals:
    void controlsChanged();
    void inputErrorTextChanged();
    void showSpinnerChanged();
    void groupsChanged();
    void variantChanged();
    void nativeAlertChanged();

protected:
    void onAddEventHandler() override;
    void onRemoveEventHandler() override;

private:
    void setField(int index, QQuickItem* field);
    void onSucceeded();
    void onFailed(DataLoaderEvent& event);
    void showAlert(const QString& message);
    void leave();
    void showAllGroups();
    void setGroups(const std::array<bool, 3>& groups, bool button);
    void setInputErrorText(const QString& text);
    void setShowSpinner(bool on);

    std::array<QPointer<QQuickItem>, FieldCount> fields_;
    std::array<bool, 3> groups_{true, true, true};
    bool signupButtonVisible_ = true;
    bool phone_ = true;
    bool requestPending_ = false;
    QString inputErrorText_ = QStringLiteral("");
    bool showSpinner_ = false;
    QPointer<CNativeAlert> nativeAlert_;
    QMetaObject::Connection keyboardConnection_;
};
