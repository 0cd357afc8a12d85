import QtQuick
import Parlivo

// The audio button: one vector picture for both up and down (pressing shows no change) on a
// translucent rounded background in two layers; gaps, paddings and size per density class.
Item {
    id: skin
    property Item control
    readonly property var metrics: SkinPictures.audioButtonMetrics(Device.applicationDpi)

    implicitWidth: metrics.width
    implicitHeight: metrics.height

    Rectangle {
        anchors.fill: parent
        radius: height * 0.25
        color: Qt.rgba(0, 0, 0, 0.35)
    }
    Rectangle {
        anchors.fill: parent
        anchors.margins: skin.metrics.gap / 2
        radius: height * 0.25
        color: Qt.rgba(1, 1, 1, 0.12)
    }
    ButtonUp320 {
        anchors.fill: parent
        anchors.leftMargin: skin.metrics.paddingLeft
        anchors.rightMargin: skin.metrics.paddingRight
        anchors.topMargin: skin.metrics.paddingTop
        anchors.bottomMargin: skin.metrics.paddingBottom
    }
    Text {
        anchors.centerIn: parent
        text: skin.control ? skin.control.text : ""
        textFormat: Text.PlainText
        font: TextStyles.font("buttonLabel")
        color: "white"
    }
}
