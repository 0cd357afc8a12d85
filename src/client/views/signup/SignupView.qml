import QtQuick
import Parlivo

// The sign-up screen's layout: the logo, the names, the e-mail address and the two passwords in three
// groups over their art, the validation message, the sign-up and cancel buttons; on a phone the
// sign-up title bar with the back button. Portrait and landscape share the layout.
CSignupView {
    id: root
    firstName: firstNameField
    lastName: lastNameField
    email: emailField
    password1: password1Field
    password2: password2Field

    readonly property bool tabletPopup: !root.phone
    readonly property real gap: Device.dp(24)

    states: [State { name: "portrait" }, State { name: "landscape" }]

    // taps on the form stay on the form
    MouseArea { anchors.fill: parent }
    Background { x: 0; y: 0; visible: root.phone }

    ActionBar {
        id: actionBar
        objectName: "signupActionBar"
        width: root.width
        visible: root.navigator !== null
        height: visible ? implicitHeight : 0
        title: root.title
        titleStyle: "HelveticaNeueBold"
        titleShadowColor: Qt.rgba(0, 0, 0, 0.6)
        leftInset: 13
        skin: root.phone ? signupBarSkin : defaultBarSkin

        BaseButton {
            id: signupBackButton
            objectName: "signupBackButton"
            text: qsTr("Back")
            buttonSkin: "SignupBackButton"
            labelStyle: "helveticaFontWhite24"
            onClicked: root.back()
        }
    }
    Component { id: signupBarSkin; SignupActionBar {} }
    Component { id: defaultBarSkin; CustomActionBarSkin {} }

    Flickable {
        id: scroller
        objectName: "scroller"
        anchors.top: actionBar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        contentWidth: width
        contentHeight: form.height + 2 * root.gap
        clip: true
        boundsBehavior: Flickable.StopAtBounds

        Column {
            id: form
            y: root.gap
            width: scroller.width
            spacing: root.gap

            Image {
                id: logo
                objectName: "logo"
                source: root.logoSource
                width: Device.dp(400)
                height: Device.dp(120)
                anchors.horizontalCenter: parent.horizontalCenter
            }
            Item {
                id: group1
                objectName: "group1"
                visible: root.group1Visible
                width: doubleField1.width
                height: doubleField1.height
                anchors.horizontalCenter: parent.horizontalCenter
                Image {
                    id: doubleField1
                    source: root.doubleFieldSource
                    width: Device.dp(560)
                    height: Device.dp(180)
                }
                CustomTextInput {
                    id: firstNameField
                    objectName: "firstName"
                    defaultText: qsTr("First Name")
                    x: (doubleField1.width - width) / 2
                    width: root.fieldWidth
                    height: doubleField1.height / 2
                    onAccepted: root.fieldEntered(0)
                    onActiveFocusChanged: if (activeFocus) root.fieldFocused(0)
                }
                CustomTextInput {
                    id: lastNameField
                    // on a phone a focused field shows only its own group: Tab shows the next one first
                    Keys.onTabPressed: { root.fieldFocused(1); emailField.forceActiveFocus(Qt.TabFocusReason) }
                    objectName: "lastName"
                    defaultText: qsTr("Last Name")
                    x: (doubleField1.width - width) / 2
                    y: doubleField1.height / 2
                    width: root.fieldWidth
                    height: doubleField1.height / 2
                    onAccepted: root.fieldEntered(1)
                    onActiveFocusChanged: if (activeFocus) root.fieldFocused(0)
                }
            }
            Item {
                id: group2
                objectName: "group2"
                visible: root.group2Visible
                width: singleField.width
                height: singleField.height
                anchors.horizontalCenter: parent.horizontalCenter
                Image {
                    id: singleField
                    source: root.singleFieldSource
                    width: Device.dp(560)
                    height: Device.dp(90)
                }
                CustomTextInput {
                    id: emailField
                    // on a phone a focused field shows only its own group: Tab shows the next one first
                    Keys.onTabPressed: { root.fieldFocused(2); password1Field.forceActiveFocus(Qt.TabFocusReason) }
                    objectName: "email"
                    defaultText: qsTr("Email")
                    inputMethodHints: Qt.ImhEmailCharactersOnly | Qt.ImhNoAutoUppercase
                    x: (singleField.width - width) / 2
                    width: root.fieldWidth
                    height: singleField.height
                    onAccepted: root.fieldEntered(2)
                    onActiveFocusChanged: if (activeFocus) root.fieldFocused(1)
                }
            }
            Item {
                id: group3
                objectName: "group3"
                visible: root.group3Visible
                width: doubleField2.width
                height: doubleField2.height
                anchors.horizontalCenter: parent.horizontalCenter
                Image {
                    id: doubleField2
                    source: root.doubleFieldSource
                    width: Device.dp(560)
                    height: Device.dp(180)
                }
                // different placeholders: two empty password fields never count as matching
                CustomTextInput {
                    id: password1Field
                    objectName: "password1"
                    defaultText: qsTr("Password")
                    displayAsPassword: true
                    x: (doubleField2.width - width) / 2
                    width: root.fieldWidth
                    height: doubleField2.height / 2
                    onAccepted: root.fieldEntered(3)
                    onActiveFocusChanged: if (activeFocus) root.fieldFocused(2)
                }
                CustomTextInput {
                    id: password2Field
                    // on a phone a focused field shows only its own group: Tab shows the next one first
                    Keys.onTabPressed: { root.fieldsLeft(); signupButton.forceActiveFocus(Qt.TabFocusReason) }
                    objectName: "password2"
                    defaultText: qsTr("Repeat Password")
                    displayAsPassword: true
                    x: (doubleField2.width - width) / 2
                    y: doubleField2.height / 2
                    width: root.fieldWidth
                    height: doubleField2.height / 2
                    onAccepted: root.fieldEntered(4)
                    onActiveFocusChanged: if (activeFocus) root.fieldFocused(2)
                }
            }
            Text {
                id: inputErrorField
                objectName: "inputErrorField"
                text: root.inputErrorText
                textFormat: Text.PlainText
                width: root.fieldWidth
                anchors.horizontalCenter: parent.horizontalCenter
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
                font: TextStyles.font("inputError")
                color: TextStyles.color("inputError")
                visible: text !== ""
            }
            ButtonWithSpinner {
                id: signupButton
                objectName: "signupButton"
                text: qsTr("Sign Up")
                buttonSkin: "JoinButtonSPage"
                width: root.signupButtonWidth
                showSpinner: root.showSpinner
                visible: root.signupButtonVisible
                anchors.horizontalCenter: parent.horizontalCenter
                onClicked: root.signUp()
            }
            BaseButton {
                id: cancelButton
                objectName: "cancelButton"
                text: qsTr("Cancel")
                buttonSkin: "InfoLogoutCancelButton"
                width: root.signupButtonWidth
                anchors.horizontalCenter: parent.horizontalCenter
                onClicked: root.cancel()
            }
        }
    }
}
