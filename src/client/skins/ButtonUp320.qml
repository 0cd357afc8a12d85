import QtQuick

// The rounded button picture, designed at 292 x 86; it scales to the size it is given.
Item {
    implicitWidth: 292
    implicitHeight: 86
    Rectangle {
        anchors.fill: parent
        radius: height * 0.22
        gradient: Gradient {
            GradientStop { position: 0.0; color: "#5b8fc4" }
            GradientStop { position: 1.0; color: "#2b5c8e" }
        }
        border.color: "#1b3d61"
        border.width: Math.max(1, height / 40)
    }
}
