import QtQuick
import QtQuick.Window
import QtQuick.Templates as T
import Parlivo

// A button that opens a pop-over (`calloutContent`) below itself and carries a count badge.
T.Button {
    id: button
    property string buttonSkin: ""
    property string badgeText: ""
    // what the button's picture shows, for those who cannot see it
    property string accessibleLabel: ""
    property Component calloutContent
    // How near the screen's edges the pop-over may come. The button keeps it on the screen itself, in
    // the screen's own units: the toolkit's keeping in place works in window pixels, which differ from
    // them on a screen drawn at a pixel ratio.
    property real calloutMargin: 4
    readonly property alias callout: popover
    readonly property alias skin: skinItem

    implicitWidth: skinItem.implicitWidth
    implicitHeight: skinItem.implicitHeight
    focusPolicy: Qt.TabFocus
    Accessible.role: Accessible.Button
    Accessible.name: skinItem.badgeDisplay.visible ? qsTr("%1, %2 new").arg(accessibleLabel).arg(skinItem.badgeDisplay.text) : accessibleLabel

    background: CalloutButtonSkin {
        id: skinItem
        control: button
    }

    onClicked: if (calloutContent) popover.open()

    function placeCallout() {
        const screen = button.Window.contentItem
        const left = screen ? button.mapToItem(screen, 0, 0).x : 0
        const screenWidth = screen ? Device.screenWidth : Infinity
        const centred = (button.width - popover.width) / 2
        popover.x = Math.max(calloutMargin - left, Math.min(centred, screenWidth - calloutMargin - popover.width - left))
    }

    T.Popup {
        id: popover
        y: button.height
        padding: 0
        // opened from the keyboard, Tab goes on inside the pop-over, not along the bar behind it
        focus: true
        onAboutToShow: button.placeCallout()
        onWidthChanged: if (visible) button.placeCallout()
        contentItem: Loader { sourceComponent: button.calloutContent }
    }
}
