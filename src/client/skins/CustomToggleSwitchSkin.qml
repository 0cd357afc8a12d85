import QtQuick
import Parlivo

// The toggle switch: a track and a thumb of 56 x 56 at 320 dpi, 42 x 42 at 240 dpi, 28 x 28 otherwise.
Item {
    id: skin
    property Item control
    readonly property int thumbSize: SkinPictures.toggleThumbSize(Device.applicationDpi)
    implicitWidth: thumbSize * 2.2
    implicitHeight: thumbSize

    Rectangle {
        anchors.fill: parent
        radius: height / 2
        color: skin.control && skin.control.checked ? "#3f8f3f" : "#6b6b6b"
    }
    Rectangle {
        objectName: "thumb"
        width: skin.thumbSize
        height: skin.thumbSize
        radius: width / 2
        color: "#f4f4f4"
        x: skin.control && skin.control.checked ? skin.width - width : 0
    }
}
