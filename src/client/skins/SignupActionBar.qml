import QtQuick
import Parlivo

// The sign-up screen's title bar on phones: the bar picture stretched over the whole bar, the 2x
// picture at 320 dpi and the 1x picture otherwise.
Item {
    BorderImage {
        objectName: "signupActionBarPicture"
        anchors.fill: parent
        source: SkinPictures.signupActionBarPicture(Device.pictureDpi)
        horizontalTileMode: BorderImage.Stretch
        verticalTileMode: BorderImage.Stretch
    }
}
