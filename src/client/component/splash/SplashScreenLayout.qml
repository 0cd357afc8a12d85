import QtQuick
import Parlivo

// The splash picture over the whole window until the shell is ready.
SplashScreen {
    id: root
    Rectangle { anchors.fill: parent; color: "#0b1f35" }
    Image {
        anchors.fill: parent
        source: root.source
        fillMode: Image.PreserveAspectCrop
    }
}
