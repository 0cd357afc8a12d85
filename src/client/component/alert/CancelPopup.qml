import QtQuick
import Parlivo

// The phones' leave-meeting confirmation: black at 60 % over the whole owner, a panel with the
// question, the confirm button and the cancel button.
CConfirmationPopup {
    id: root
    // over the whole stage, also after a turn while open
    width: Device.stageWidth
    height: Device.stageHeight

    Rectangle {
        anchors.fill: parent
        color: Qt.rgba(0, 0, 0, 0.6)
    }
    MouseArea { anchors.fill: parent }
    CancelPopupAssetSkin {
        id: panel
        objectName: "cancelPanel"
        width: Device.dp(600)
        height: group.implicitHeight + Device.dp(80)
        anchors.centerIn: parent
        state: "normal"

        Column {
            id: group
            anchors.centerIn: parent
            spacing: Device.dp(24)
            Text {
                text: root.question
                textFormat: Text.PlainText
                width: panel.width - Device.dp(60)
                wrapMode: Text.WordWrap
                horizontalAlignment: Text.AlignHCenter
                font: TextStyles.font("helveticaFontWhite34")
                color: TextStyles.color("helveticaFontWhite34")
            }
            BaseButton {
                objectName: "confirmButton"
                text: qsTr("Leave Meeting")
                buttonSkin: "InfoLeaveButton"
                anchors.horizontalCenter: parent.horizontalCenter
                width: Device.dp(500)
                onClicked: root.confirm()
            }
            BaseButton {
                objectName: "cancelButton"
                text: qsTr("Stay in Meeting")
                buttonSkin: "InfoLogoutCancelButton"
                anchors.horizontalCenter: parent.horizontalCenter
                width: Device.dp(500)
                onClicked: root.cancel()
            }
        }
    }
}
