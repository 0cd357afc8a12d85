import QtQuick
import Parlivo

// A tab of the tab bar (the middle tabs and the last one): the up tab graphic in the states "up" and
// "down", the selected graphic in the selected states; the icon, the label below it with a shadow
// copy just below, light when the state name contains "Selected" and a selected graphic is set and
// grey otherwise; and a badge in the top right corner.
Item {
    id: skin
    property Item control
    property string upGraphic: Device.multiDensity("qrc:/assets/mobile/tabs/tab-up.png")
    property string selectedGraphic: Device.multiDensity("qrc:/assets/mobile/tabs/tab-selected.png")
    readonly property alias badgeDisplay: badge
    readonly property alias iconDisplay: icon
    readonly property alias labelDisplay: label
    readonly property bool lightLabel: state.indexOf("Selected") >= 0 && selectedGraphic !== ""

    state: control && control.selected ? (control.down ? "downAndSelected" : "upAndSelected") : (control && control.down ? "down" : "up")

    BorderImage {
        anchors.fill: parent
        source: skin.state.indexOf("Selected") >= 0 ? skin.selectedGraphic : skin.upGraphic
        horizontalTileMode: BorderImage.Stretch
        verticalTileMode: BorderImage.Stretch
    }
    Image {
        id: icon
        objectName: "iconDisplay"
        source: skin.control ? skin.control.iconSource : ""
        width: skin.height * 0.45
        height: width
        anchors.horizontalCenter: parent.horizontalCenter
        y: skin.height * 0.1
        opacity: skin.control && skin.control.enabled ? 1 : 0.35
    }
    Text {
        text: label.text
        textFormat: Text.PlainText
        font: label.font
        color: TextStyles.color("tabLabelShadow")
        x: label.x
        y: label.y + 1
    }
    Text {
        id: label
        objectName: "labelDisplay"
        text: skin.control ? skin.control.text : ""
        textFormat: Text.PlainText
        font: TextStyles.font("tabLabel")
        color: skin.lightLabel ? TextStyles.color("tabLabelSelected") : TextStyles.color("tabLabel")
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.top: icon.bottom
        anchors.topMargin: skin.height * 0.04
        opacity: icon.opacity
    }
    BadgeDisplay {
        id: badge
        objectName: "badgeDisplay"
        anchors.right: parent.right
        anchors.rightMargin: skin.width * 0.12
        y: skin.height * 0.06
    }
}
