import QtQuick
import Parlivo

// The tablets' sign-up pop-up: the panel picture, a transparent group over the whole screen that
// closes the pop-up on a tap, and the sign-up screen centred in front.
CSignupWrapperAlert {
    id: root
    // over the whole stage, also after a turn while open
    width: Device.stageWidth
    height: Device.stageHeight
    signupView: view
    // the screen is taken out when the pop-up closes
    readonly property rect panelRect: view ? root.panelRectFor(root.width, root.height, view.width, view.height) : Qt.rect(0, 0, 0, 0)

    BorderImage {
        id: panel
        objectName: "signupPanel"
        x: root.panelRect.x
        y: root.panelRect.y
        width: root.panelRect.width
        height: root.panelRect.height
        source: Device.multiDensity("qrc:/assets/mobile/ipad-signup-panel.png")
        border { left: 24; right: 24; top: 24; bottom: 24 }
    }
    MouseArea {
        objectName: "tapCatcher"
        width: Device.stageWidth
        height: Device.stageHeight
        onClicked: root.tapOutside()
    }
    SignupView {
        id: view
        objectName: "signupView"
        width: Device.dp(640)
        height: Device.dp(1040)
        anchors.centerIn: parent
    }
}
