import QtQuick 2.15
import QtQuick.Layouts 1.15
import Qt.Controller 1.0
import kw.ActivityList 1.0
import "components"

// The account part of the main window: the sign-in form over the page while nobody is signed in, then
// the account panel docked at the right with the service's banners under it.
Item {
    id: area

    property bool signedIn: Controller.getIsLogin()

    Connections {
        target: Controller
        function onLoginStatus(status, message, popupTime) { area.signedIn = Controller.getIsLogin() }
        function onLoginOutStatus(status, message) { area.signedIn = false }
        function onQmlSign_bool_initActivityList(success, size) { banners.initActivitylist() }
    }

    ActivityList { id: banners }

    Login {
        objectName: "loginForm"
        anchors.fill: parent
        visible: !area.signedIn
        z: 2
    }

    ColumnLayout {
        visible: area.signedIn
        width: Theme.sidePanelWidth
        anchors { top: parent.top; right: parent.right; margins: Theme.pageMargin }
        spacing: Theme.spacing

        AccountPanel {
            objectName: "accountPanel"
            Layout.fillWidth: true
        }

        // Banner activities: picture, name and line under it; a click opens the activity's page.
        Repeater {
            model: banners
            delegate: Rectangle {
                objectName: "bannerItem"
                Layout.fillWidth: true
                implicitHeight: 56 + bannerText.implicitHeight
                radius: Theme.radius
                color: Theme.card
                border.color: bannerMouse.containsMouse ? Theme.accent : Theme.frame
                clip: true
                Accessible.role: Accessible.Link
                Accessible.name: model.name
                Accessible.onPressAction: Controller.jumpUrl(model.url)
                Image {
                    id: bannerImage
                    anchors { left: parent.left; right: parent.right; top: parent.top; margins: 1 }
                    height: 56
                    source: model.img_path
                    fillMode: Image.PreserveAspectCrop
                    asynchronous: true
                }
                Column {
                    id: bannerText
                    anchors { left: parent.left; right: parent.right; top: bannerImage.bottom; margins: 10 }
                    bottomPadding: 10
                    Text { text: model.name; width: parent.width; elide: Text.ElideRight; color: Theme.text; font { family: Theme.fontFamily; pixelSize: Theme.fontSize; bold: true } }
                    Text { text: model.sub_title; width: parent.width; elide: Text.ElideRight; color: Theme.textMuted; font { family: Theme.fontFamily; pixelSize: Theme.smallFontSize } }
                }
                MouseArea {
                    id: bannerMouse
                    anchors.fill: parent
                    hoverEnabled: true
                    cursorShape: Qt.PointingHandCursor
                    onClicked: { Controller.sendOperateLog("banner", model.name); Controller.jumpUrl(model.url) }
                }
            }
        }
    }
}
