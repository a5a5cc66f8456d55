import QtQuick 2.15
import Qt.Controller 1.0
import "components"

// The account part of the main window: the sign-in form over the page while nobody is signed in, then
// the account panel docked at the right.
Item {
    id: area

    property bool signedIn: Controller.getIsLogin()

    Connections {
        target: Controller
        function onLoginStatus(status, message, popupTime) { area.signedIn = Controller.getIsLogin() }
        function onLoginOutStatus(status, message) { area.signedIn = false }
    }

    Login {
        objectName: "loginForm"
        anchors.fill: parent
        visible: !area.signedIn
        z: 2
    }

    AccountPanel {
        objectName: "accountPanel"
        visible: area.signedIn
        width: Theme.sidePanelWidth
        anchors { top: parent.top; right: parent.right; margins: Theme.pageMargin }
    }
}
