import QtQuick
import Parlivo

// Draws a CustomCalloutButton: its 160-dpi picture for the state at every density (no background of
// its own) and a badge centred on the button's bottom-right corner.
Item {
    id: skin
    property Item control
    readonly property string picture: control ? SkinPictures.calloutPicture(control.buttonSkin, control.down ? "down" : "up") : ""
    readonly property alias badgeDisplay: badge

    implicitWidth: image.implicitWidth
    implicitHeight: image.implicitHeight

    Image {
        id: image
        objectName: "calloutPicture"
        anchors.fill: parent
        source: skin.picture
    }
    BadgeDisplay {
        id: badge
        objectName: "badgeDisplay"
        x: skin.width - width / 2
        y: skin.height - height / 2
        text: skin.control && skin.control.badgeText ? skin.control.badgeText : ""
        visible: skin.control ? (skin.control.badgeText !== undefined && skin.control.badgeText !== null && skin.control.badgeText !== "") : false
    }
}
