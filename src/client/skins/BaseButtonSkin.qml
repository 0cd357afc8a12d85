import QtQuick
import Parlivo

// Draws a BaseButton: the picture of its set for the state and density (no background of its own),
// the label and the label's shadow copy 2 units above it (or below it with shadowBottom).
Item {
    id: skin
    property Item control
    readonly property string picture: control ? SkinPictures.buttonPicture(control.buttonSkin, control.skinState, Device.pictureDpi) : ""
    readonly property real pictureScale: picture.indexOf("@2x") >= 0 ? Device.applicationDpi / 320 : Device.applicationDpi / 160
    readonly property alias label: labelDisplay
    readonly property alias labelShadow: labelShadowDisplay

    implicitWidth: border.status === Image.Ready ? border.sourceSize.width * pictureScale : 0
    implicitHeight: border.status === Image.Ready ? border.sourceSize.height * pictureScale : 0

    BorderImage {
        id: border
        objectName: "buttonPicture"
        anchors.fill: parent
        source: skin.picture
        border { left: 12 * skin.pictureScale; right: 12 * skin.pictureScale; top: 8 * skin.pictureScale; bottom: 8 * skin.pictureScale }
        horizontalTileMode: BorderImage.Stretch
        verticalTileMode: BorderImage.Stretch
    }
    Text {
        id: labelShadowDisplay
        text: labelDisplay.text
        textFormat: Text.PlainText
        font: labelDisplay.font
        color: skin.control ? skin.control.textShadowColor : "black"
        x: labelDisplay.x
        y: labelDisplay.y + (skin.control && skin.control.shadowBottom ? 2 : -2)
    }
    Text {
        id: labelDisplay
        text: skin.control ? skin.control.text : ""
        textFormat: Text.PlainText
        font: TextStyles.font(skin.control ? skin.control.labelStyle : "buttonLabel")
        color: TextStyles.color(skin.control ? skin.control.labelStyle : "buttonLabel")
        anchors.centerIn: parent
    }
}
