import QtQuick
import QtQuick.Templates as T
import Parlivo

// A text link drawn by LinkButtonskin.
T.AbstractButton {
    id: button
    hoverEnabled: true
    focusPolicy: Qt.TabFocus
    Accessible.name: skinItem.labelDisplay.text
    implicitWidth: skinItem.implicitWidth
    implicitHeight: skinItem.implicitHeight
    readonly property alias skin: skinItem

    background: LinkButtonskin {
        id: skinItem
        control: button
    }
}
