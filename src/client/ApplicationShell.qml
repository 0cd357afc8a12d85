import QtQuick
import Parlivo

// The application: four screen stacks above the tab bar, the splash over them until the shell is up.
ParlivoMobile {
    id: app
    tabbedNavigator: tabs

    infoIconUp: MultiDensityBitmapSource {
        source160: "qrc:/assets/mobile/tabs/info-up.png"
        source240: "qrc:/assets/mobile/tabs/info-up-240.png"
        source320: "qrc:/assets/mobile/tabs/info-up@2x.png"
    }
    infoIconSelected: MultiDensityBitmapSource {
        source160: "qrc:/assets/mobile/tabs/info-selected.png"
        source240: "qrc:/assets/mobile/tabs/info-selected-240.png"
        source320: "qrc:/assets/mobile/tabs/info-selected@2x.png"
    }
    meetingIconUp: MultiDensityBitmapSource {
        source160: "qrc:/assets/mobile/tabs/meeting-up.png"
        source240: "qrc:/assets/mobile/tabs/meeting-up-240.png"
        source320: "qrc:/assets/mobile/tabs/meeting-up@2x.png"
    }
    meetingIconSelected: MultiDensityBitmapSource {
        source160: "qrc:/assets/mobile/tabs/meeting-selected.png"
        source240: "qrc:/assets/mobile/tabs/meeting-selected-240.png"
        source320: "qrc:/assets/mobile/tabs/meeting-selected@2x.png"
    }
    participantIconUp: MultiDensityBitmapSource {
        source160: "qrc:/assets/mobile/tabs/participant-up.png"
        source240: "qrc:/assets/mobile/tabs/participant-up-240.png"
        source320: "qrc:/assets/mobile/tabs/participant-up@2x.png"
    }
    participantIconSelected: MultiDensityBitmapSource {
        source160: "qrc:/assets/mobile/tabs/participant-selected.png"
        source240: "qrc:/assets/mobile/tabs/participant-selected-240.png"
        source320: "qrc:/assets/mobile/tabs/participant-selected@2x.png"
    }
    chatIconUp: MultiDensityBitmapSource {
        source160: "qrc:/assets/mobile/tabs/chat-up.png"
        source240: "qrc:/assets/mobile/tabs/chat-up-240.png"
        source320: "qrc:/assets/mobile/tabs/chat-up@2x.png"
    }
    chatIconSelected: MultiDensityBitmapSource {
        source160: "qrc:/assets/mobile/tabs/chat-selected.png"
        source240: "qrc:/assets/mobile/tabs/chat-selected-240.png"
        source320: "qrc:/assets/mobile/tabs/chat-selected@2x.png"
    }

    TabbedViewNavigator {
        id: tabs
        objectName: "tabbedNavigator"
        x: 0
        y: 0
        width: app.width
        // the content shrinks to the space above an open soft keyboard
        height: app.height - (Qt.inputMethod.visible ? Qt.inputMethod.keyboardRectangle.height : 0)
        tabBar: tabBarSkin

        ViewNavigator { id: homeView; objectName: "homeView"; label: qsTr("Home"); firstView: "LoginView" }
        ViewNavigator { id: meetingView; objectName: "meetingView"; label: qsTr("Meeting"); firstView: "MeetingView" }
        ViewNavigator { id: participantView; objectName: "participantView"; label: qsTr("People"); firstView: "ParticipantView" }
        BadgeScreenStack { id: chatView; objectName: "chatView"; label: qsTr("Chat"); firstView: "ChatView" }

        BadgeTabBarSkin {
            id: tabBarSkin
            objectName: "tabBar"
            navigator: tabs
        }
    }

    // after a rejoin: how long the attendee was away and what chat came meanwhile
    BackNotice { }

    // the meeting connection's figures, opened from the info screen
    ConnectionPanel {
        width: app.width
        height: app.height
    }

    SplashScreenLayout {
        id: splash
        objectName: "splash"
        anchors.fill: parent
        z: 100
    }

    // desktop emulation of turning the device
    Shortcut {
        sequence: "Ctrl+R"
        onActivated: ApplicationLife.rotateDevice()
    }

    Component.onCompleted: splash.applicationReady()
}
