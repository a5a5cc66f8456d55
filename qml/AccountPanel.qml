import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import Qt.Controller 1.0
import Qt.UserInfo 1.0
import "components"

// The signed-in account on the main screen: who, the remaining balance and the service's links.
// Asks for the configuration and the balance once the sign-in is accepted.
Rectangle {
    id: root
    color: "white"
    radius: 12
    border.color: Theme.frame
    implicitWidth: 340
    implicitHeight: column.implicitHeight + 40

    property bool signedIn: Controller.getIsLogin()
    property string account: ""
    property string balance: ""
    property int level: 0
    property string statusText: ""
    property var links: []

    function refreshAccount() {
        signedIn = Controller.getIsLogin()
        account = UserInfo.getEmail().length > 0 ? UserInfo.getEmail() : UserInfo.getUserName()
        balance = UserInfo.getIpNums()
        level = Controller.getLevelNum()
    }

    function refreshLinks() {
        var all = [
            { name: qsTr("Official website"), url: Controller.getOfficalWebSit() },
            { name: qsTr("Help centre"), url: Controller.getHelpUrl() },
            { name: qsTr("Recharge"), url: Controller.getRechargeUrl() },
            { name: qsTr("Invite friends"), url: Controller.getInviterUrl() },
            { name: qsTr("Port forwarding guide"), url: Controller.getPortForwardGuideWeb() },
            { name: qsTr("Telegram"), url: Controller.getfeekback_telegram() }
        ]
        links = all.filter(function (link) { return link.url.length > 0 })
    }

    function openLink(url) {
        Controller.jumpUrl(url)
    }

    Component.onCompleted: { refreshAccount(); refreshLinks() }

    Connections {
        target: Controller
        function onLoginStatus(status, message, popupTime) {
            root.refreshAccount()
            if (status) {
                root.statusText = qsTr("Loading account…")
                Controller.getConfig()
                Controller.getUesrIpNumber()
            }
        }
        function onGetConfigStatus(status, message) {
            root.refreshLinks()
            if (!status)
                root.statusText = qsTr("Could not load the service configuration.")
        }
        function onGetUserIpNumsStatus(status, message) {
            root.refreshAccount()
            root.statusText = status === "0" ? "" : message
        }
        function onGetConfigTimeout() { root.statusText = qsTr("The service did not answer in time.") }
        function onGetUserIpNumsTimeout() { root.statusText = qsTr("The service did not answer in time.") }
        function onLoginOutStatus(status, message) {
            Controller.logoutAndsaveConfigToFile()
            Controller.setIsLogin(false)
            root.refreshAccount()
        }
    }

    ColumnLayout {
        id: column
        anchors.fill: parent
        anchors.margins: 20
        spacing: 10

        RowLayout {
            spacing: 12
            Rectangle {
                width: 44; height: 44; radius: 22
                color: Theme.accent
                Label {
                    anchors.centerIn: parent
                    text: root.account.length > 0 ? root.account.charAt(0).toUpperCase() : "?"
                    color: "white"; font.pixelSize: 20; font.bold: true
                }
            }
            ColumnLayout {
                spacing: 2
                Label {
                    objectName: "accountLabel"
                    text: root.signedIn ? root.account : qsTr("Not signed in")
                    font.pixelSize: 16; font.bold: true; color: Theme.text
                    elide: Text.ElideRight
                    Layout.maximumWidth: 220
                }
                Label {
                    visible: root.signedIn
                    text: qsTr("Level %1").arg(root.level)
                    font.pixelSize: 12; color: Theme.textMuted
                }
            }
        }

        Rectangle {
            Layout.fillWidth: true
            visible: root.signedIn
            height: 64; radius: 10
            color: "#f0f4ff"
            ColumnLayout {
                anchors.fill: parent
                anchors.margins: 10
                spacing: 0
                Label { text: qsTr("Remaining IPs"); font.pixelSize: 12; color: Theme.textMuted }
                Label {
                    objectName: "balanceLabel"
                    text: root.balance.length > 0 ? root.balance : "–"
                    font.pixelSize: 22; font.bold: true; color: Theme.accentDark
                }
            }
        }

        Label {
            visible: root.statusText.length > 0
            text: root.statusText
            color: Theme.textMuted; font.pixelSize: 12
            wrapMode: Text.WordWrap
            Layout.fillWidth: true
        }

        Label {
            visible: root.signedIn && root.links.length > 0
            text: qsTr("Links")
            font.pixelSize: 13; font.bold: true; color: Theme.text
            Layout.topMargin: 4
        }
        Repeater {
            model: root.signedIn ? root.links : []
            delegate: Text {
                text: modelData.name
                color: Theme.accent
                font.pixelSize: 13
                font.underline: linkMouse.containsMouse
                Accessible.role: Accessible.Link
                Accessible.name: modelData.name
                Accessible.onPressAction: root.openLink(modelData.url)
                MouseArea {
                    id: linkMouse
                    anchors.fill: parent
                    hoverEnabled: true
                    cursorShape: Qt.PointingHandCursor
                    onClicked: root.openLink(modelData.url)
                }
            }
        }

        RowLayout {
            visible: root.signedIn
            Layout.topMargin: 6
            spacing: 8
            Button {
                text: qsTr("Refresh")
                Accessible.name: text
                onClicked: { root.statusText = ""; Controller.getUesrIpNumber() }
            }
            Button {
                text: qsTr("Sign out")
                Accessible.name: text
                onClicked: Controller.loginOut()
            }
        }
    }
}
