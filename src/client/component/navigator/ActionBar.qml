import QtQuick
import Parlivo

// The title bar of a screen: a skin behind, the navigation content at the left, the title centred.
Item {
    id: bar
    property string title: ""
    property Component skin: CustomActionBarSkin {}
    property string titleStyle: "HelveticaNeueBold"
    property color titleShadowColor: Qt.rgba(0, 0, 0, 0.6)
    property real leftInset: 13
    default property alias navigationContent: navigationGroup.data

    implicitHeight: Device.isiPad ? 44 : Device.dp(88)

    Loader {
        anchors.fill: parent
        sourceComponent: bar.skin
    }
    Row {
        id: navigationGroup
        anchors.left: parent.left
        anchors.leftMargin: bar.leftInset
        anchors.verticalCenter: parent.verticalCenter
    }
    Text {
        text: bar.title
        textFormat: Text.PlainText
        font: TextStyles.font(bar.titleStyle)
        color: bar.titleShadowColor
        anchors.centerIn: parent
        anchors.verticalCenterOffset: 1
        anchors.horizontalCenterOffset: 1
    }
    Text {
        objectName: "actionBarTitle"
        text: bar.title
        textFormat: Text.PlainText
        font: TextStyles.font(bar.titleStyle)
        color: TextStyles.color(bar.titleStyle)
        anchors.centerIn: parent
    }
}
