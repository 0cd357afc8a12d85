import QtQuick
import QtQuick.Templates as T
import Parlivo

// A button drawn by a picture set chosen by name (`buttonSkin`), state and density.
T.Button {
    id: button
    property string buttonSkin: ""
    // where the label's shadow copy goes: 2 units below the label when true, above it otherwise
    property bool shadowBottom: false
    property string labelStyle: "buttonLabel"
    property color textShadowColor: "#55000000"
    readonly property string skinState: !enabled ? "disabled" : (down ? "down" : "up")
    readonly property alias skin: skinItem

    implicitWidth: skinItem.implicitWidth
    implicitHeight: skinItem.implicitHeight
    // reached by Tab on a desktop; a tap leaves the focus where it is
    focusPolicy: Qt.TabFocus
    Accessible.role: Accessible.Button
    Accessible.name: skinItem.label.text

    background: BaseButtonSkin {
        id: skinItem
        control: button
    }
}
