import QtQuick
import Parlivo

// The tablets' leave-meeting confirmation: a transparent backdrop, a 286 x 146 panel with the question
// and "Cancel" (left) and "OK" (right).
CConfirmationPopup {
    id: root
    // over the whole stage, also after a turn while open
    width: Device.stageWidth
    height: Device.stageHeight

    Item {
        id: container
        objectName: "confirmationPanel"
        width: 286
        height: 146
        anchors.centerIn: parent

        MouseArea { anchors.fill: parent }
        Image {
            anchors.fill: parent
            source: "qrc:/assets/mobile/ipad-confirmation-panel.png"
        }
        Text {
            objectName: "confirmationLabel"
            text: root.question
            textFormat: Text.PlainText
            width: parent.width - 30
            wrapMode: Text.WordWrap
            horizontalAlignment: Text.AlignHCenter
            font: TextStyles.font("helveticaFontWhite34")
            color: TextStyles.color("helveticaFontWhite34")
            anchors.horizontalCenter: parent.horizontalCenter
            y: 14
        }
        Row {
            anchors.horizontalCenter: parent.horizontalCenter
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 14
            spacing: 16
            BaseButton {
                objectName: "cancelButton"
                text: qsTr("Cancel")
                buttonSkin: "AlertPanelButtonIPad"
                labelStyle: "arialFontWhite36"
                shadowBottom: false
                textShadowColor: "#646568"
                onClicked: root.cancel()
            }
            BaseButton {
                objectName: "okButton"
                text: qsTr("OK")
                buttonSkin: "AlertPanelButtonIPad"
                labelStyle: "arialFontWhite36"
                shadowBottom: false
                textShadowColor: "#646568"
                onClicked: root.confirm()
            }
        }
    }
}
