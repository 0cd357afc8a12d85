import QtQuick
import Parlivo

// One row of a participants list: the small profile frame and the name to its right, one line. The row
// draws no background, so a touched row shows no highlight.
CParticipantListItem {
    id: row
    height: rowHeight
    profileImage: picture
    Accessible.role: Accessible.ListItem
    Accessible.name: participant && participant.meetingMode ? rowName.text + ", " + roleName(participant.meetingMode) : rowName.text

    // the role as the user's language says it; a role this client does not know is read as it came
    function roleName(mode) {
        switch (mode) {
        case "host": return qsTr("host")
        case "presenter": return qsTr("presenter")
        case "participant": return qsTr("participant")
        }
        return mode
    }

    ProfileImage {
        id: picture
        objectName: "rowPicture"
        x: Device.dp(20)
        anchors.verticalCenter: parent.verticalCenter
        width: row.pictureWidth
        height: row.pictureWidth
    }
    Text {
        id: rowName
        objectName: "rowName"
        anchors.left: picture.right
        // the frame's pictures reach past its 67-unit width by its offset
        anchors.leftMargin: picture.frameSide - picture.width + Device.dp(24)
        anchors.right: parent.right
        anchors.rightMargin: Device.dp(20)
        anchors.verticalCenter: parent.verticalCenter
        text: row.nameText
        textFormat: Text.PlainText
        maximumLineCount: 1
        elide: Text.ElideRight
        font: TextStyles.font("arialFontBlack34Bold")
        color: TextStyles.color("arialFontBlack34Bold")
    }
}
