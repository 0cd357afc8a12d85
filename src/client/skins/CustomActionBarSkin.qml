import QtQuick
import Parlivo

// The title bar: the bar picture stretched over the whole bar and the logo at its left, on black.
Item {
    Rectangle { anchors.fill: parent; color: "black" }
    BorderImage {
        anchors.fill: parent
        source: Device.multiDensity("qrc:/assets/mobile/action-bar.png")
        horizontalTileMode: BorderImage.Stretch
        verticalTileMode: BorderImage.Stretch
    }
    Image {
        source: Device.multiDensity("qrc:/assets/mobile/action-bar-logo.png")
        height: parent.height * 0.6
        fillMode: Image.PreserveAspectFit
        anchors.left: parent.left
        anchors.leftMargin: height * 0.3
        anchors.verticalCenter: parent.verticalCenter
    }
}
