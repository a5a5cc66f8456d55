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
            { name: Lang.t("account", "link_website"), url: Controller.getOfficalWebSit() },
            { name: Lang.t("account", "link_help"), url: Controller.getHelpUrl() },
            { name: Lang.t("account", "link_recharge"), url: Controller.getRechargeUrl() },
            { name: Lang.t("account", "link_invite"), url: Controller.getInviterUrl() },
            { name: Lang.t("account", "link_port_guide"), url: Controller.getPortForwardGuideWeb() },
            { name: Lang.t("account", "link_telegram"), url: Controller.getfeekback_telegram() }
        ]
        links = all.filter(function (link) { return link.url.length > 0 })
    }

    function openLink(url) {
        Controller.jumpUrl(url)
    }

    Component.onCompleted: { refreshAccount(); refreshLinks() }

    Connections {
        target: Lang
        function onRevisionChanged() { root.refreshLinks() }
    }

    Connections {
        target: Controller
        function onLoginStatus(status, message, popupTime) {
            root.refreshAccount()
            if (status) {
                root.statusText = Lang.t("account", "loading")
                Controller.getConfig()
                Controller.getUesrIpNumber()
            }
        }
        function onGetConfigStatus(status, message) {
            root.refreshLinks()
            if (!status)
                root.statusText = Lang.t("account", "config_failed")
        }
        function onGetUserIpNumsStatus(status, message) {
            root.refreshAccount()
            root.statusText = status === "0" ? "" : message
        }
        function onGetConfigTimeout() { root.statusText = Lang.t("common", "timeout") }
        function onGetUserIpNumsTimeout() { root.statusText = Lang.t("common", "timeout") }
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
                    text: root.signedIn ? root.account : Lang.t("account", "not_signed_in")
                    font.pixelSize: 16; font.bold: true; color: Theme.text
                    elide: Text.ElideRight
                    Layout.maximumWidth: 220
                }
                Label {
                    visible: root.signedIn
                    text: Lang.t("account", "level").arg(root.level)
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
                Label { text: Lang.t("account", "remaining_ips"); font.pixelSize: 12; color: Theme.textMuted }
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
            text: Lang.t("account", "links")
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
                text: Lang.t("common", "refresh")
                Accessible.name: text
                onClicked: { root.statusText = ""; Controller.getUesrIpNumber() }
            }
            Button {
                text: Lang.t("account", "sign_out")
                Accessible.name: text
                onClicked: Controller.loginOut()
            }
        }
    }
}
