import QtQuick
import Parlivo

// The large profile frame (the host's photo on the info screen): the blank frame, the clipping group
// and the picture inside it, drawn from the frame's behaviour.
CProfileImage {
    id: frame
    large: true
    width: frameSide
    height: frameSide

    // the frame's pictures keep their own measure whatever width a layout gives the frame
    Image {
        objectName: "blankFrame"
        width: frame.frameSide
        height: frame.frameSide
        source: frame.blankSource
        fillMode: Image.Stretch
    }
    Item {
        objectName: "pictureGroup"
        x: frame.groupRect.x
        y: frame.groupRect.y
        width: frame.groupRect.width
        height: frame.groupRect.height
        clip: frame.groupClips

        Image {
            id: picture
            objectName: "picture"
            source: frame.pictureSource
            visible: frame.pictureVisible
            x: frame.pictureRect.x
            y: frame.pictureRect.y
            width: frame.pictureRect.width
            height: frame.pictureRect.height
            fillMode: Image.Stretch
            smooth: true
            onStatusChanged: {
                if (status === Image.Ready)
                    frame.pictureLoaded(implicitWidth, implicitHeight)
                else if (status === Image.Error)
                    frame.pictureFailed()
            }
            onImplicitWidthChanged: frame.pictureResized(implicitWidth, implicitHeight)
            onImplicitHeightChanged: frame.pictureResized(implicitWidth, implicitHeight)
        }
    }
}
