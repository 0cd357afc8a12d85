import QtQuick
import QtQuick.Templates as T
import Parlivo

// A BaseButton with a busy indicator inside it, shown exactly while `showSpinner` is true. The button
// stays enabled either way.
T.Button {
    id: button
    property string buttonSkin: ""
    property bool shadowBottom: false
    property string labelStyle: "buttonLabel"
    property color textShadowColor: "#55000000"
    property bool showSpinner: false
    readonly property string skinState: !enabled ? "disabled" : (down ? "down" : "up")
    readonly property alias skin: skinItem

    implicitWidth: skinItem.implicitWidth
    implicitHeight: skinItem.implicitHeight
    // reached by Tab on a desktop; a tap leaves the focus where it is
    focusPolicy: Qt.TabFocus
    Accessible.role: Accessible.Button
    Accessible.name: skinItem.label.text

    background: ButtonSpinnerSkin {
        id: skinItem
        control: button
    }
}
