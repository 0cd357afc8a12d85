import QtQuick
import Parlivo

// The one-button alert: a transparent backdrop and a centred panel with the message and "OK".
CNativeAlert {
    id: root
    // over the whole stage, also after a turn while open
    width: Device.stageWidth
    height: Device.stageHeight

    Item {
        id: panel
        objectName: "alertPanel"
        width: root.panelWidth
        height: root.panelHeight(label.implicitHeight)
        anchors.centerIn: parent

        // taps on the panel stay on it
        MouseArea { anchors.fill: parent }
        BorderImage {
            anchors.fill: parent
            source: Device.multiDensity("qrc:/assets/mobile/alert-panel.png")
            border { left: 20; right: 20; top: 20; bottom: 20 }
        }
        Text {
            id: label
            objectName: "alertLabel"
            text: root.message
            textFormat: Text.PlainText
            width: root.labelWidth
            wrapMode: Text.WordWrap
            horizontalAlignment: Text.AlignHCenter
            font: TextStyles.font("helveticaFontWhite34")
            color: TextStyles.color("helveticaFontWhite34")
            anchors.horizontalCenter: parent.horizontalCenter
            y: Math.max(0, (okButton.y - height) / 2)
        }
        BaseButton {
            id: okButton
            objectName: "okButton"
            text: qsTr("OK")
            buttonSkin: "AlertPanelButtonIPad"
            labelStyle: "arialFontWhite36"
            shadowBottom: false
            textShadowColor: "#646568"
            anchors.horizontalCenter: parent.horizontalCenter
            anchors.bottom: parent.bottom
            anchors.bottomMargin: Device.dp(30)
            onClicked: root.ok()
        }
    }
}
