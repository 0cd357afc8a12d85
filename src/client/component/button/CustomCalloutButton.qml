import QtQuick
import QtQuick.Templates as T
import Parlivo

// A button that opens a pop-over (`calloutContent`) below itself and carries a count badge.
T.Button {
    id: button
    property string buttonSkin: ""
    property string badgeText: ""
    property Component calloutContent
    readonly property alias callout: popover
    readonly property alias skin: skinItem

    implicitWidth: skinItem.implicitWidth
    implicitHeight: skinItem.implicitHeight
    focusPolicy: Qt.NoFocus

    background: CalloutButtonSkin {
        id: skinItem
        control: button
    }

    onClicked: if (calloutContent) popover.open()

    T.Popup {
        id: popover
        y: button.height
        x: (button.width - width) / 2
        padding: 0
        contentItem: Loader { sourceComponent: button.calloutContent }
    }
}
