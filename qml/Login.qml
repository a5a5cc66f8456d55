import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import Qt.Controller 1.0
import Qt.UserInfo 1.0
import "components"

// Sign-in form. Emits signedIn once the service accepted the account.
Rectangle {
    id: root
    color: Theme.windowBackground
    implicitWidth: 460
    implicitHeight: 560

    signal signedIn(string popupImage, string popupTime)

    property bool busy: false
    property string errorText: ""

    function submit() {
        if (busy)
            return
        var mail = emailField.text.trim()
        if (mail.length === 0 || passwordField.text.length === 0) {
            errorText = Lang.t("login", "missing_fields")
            return
        }
        errorText = ""
        busy = true
        Controller.login(mail, passwordField.text)
    }

    function openLink(url) {
        if (url.length === 0)
            return
        Controller.jumpUrl(url)
    }

    // Last resort when an answer never reaches the form (a reply the client cannot read): the request's
    // own watchdog normally ends the wait first, so this waits that long and a quarter more.
    Timer {
        interval: Controller.requestTimeoutMs() * 1.25
        running: root.busy
        onTriggered: {
            root.busy = false
            root.errorText = Lang.t("common", "no_answer")
        }
    }

    Connections {
        target: Controller
        function onLoginStatus(status, message, popupTime) {
            root.busy = false
            if (status) {
                passwordField.text = ""
                // The transit service serves the account now signed in: started inside the client (no
                // password on a command line), or told to restart with it when it already runs.
                Controller.loadStartProxyDll()
                Controller.resetProxy()
                root.signedIn(message, popupTime)
            } else {
                root.errorText = message === "Error"
                        ? Lang.t("common", "unreachable")
                        : (message.length > 0 ? message : Lang.t("login", "failed"))
            }
        }
        function onLoginTimeout() {
            root.busy = false
            root.errorText = Lang.t("common", "timeout")
        }
    }

    Rectangle {
        id: card
        anchors.centerIn: parent
        width: Math.min(parent.width - 48, 380)
        height: column.implicitHeight + 64
        radius: 14
        color: Theme.card
        border.color: Theme.frame

        ColumnLayout {
            id: column
            anchors.fill: parent
            anchors.margins: 32
            spacing: 14

            Image {
                source: "qrc:/image/logo.png"
                sourceSize: Qt.size(112, 112)
                Layout.preferredWidth: 56
                Layout.preferredHeight: 56
                Layout.alignment: Qt.AlignHCenter
            }
            Label {
                text: Lang.t("common", "product")
                font.pixelSize: 26
                font.bold: true
                color: Theme.text
                Layout.alignment: Qt.AlignHCenter
            }
            Label {
                text: Lang.t("login", "subtitle")
                font.pixelSize: 14
                color: Theme.textMuted
                Layout.alignment: Qt.AlignHCenter
                Layout.bottomMargin: 8
            }
            Label { text: Lang.t("common", "email"); color: Theme.text; font.pixelSize: 13 }
            TextField {
                id: emailField
                objectName: "emailField"
                Layout.fillWidth: true
                placeholderText: "name@example.com"
                Accessible.name: Lang.t("common", "email")
                text: UserInfo.getEmail()
                enabled: !root.busy
                selectByMouse: true
                inputMethodHints: Qt.ImhEmailCharactersOnly | Qt.ImhNoAutoUppercase
                onAccepted: passwordField.forceActiveFocus()
            }
            Label { text: Lang.t("common", "password"); color: Theme.text; font.pixelSize: 13 }
            TextField {
                id: passwordField
                objectName: "passwordField"
                Layout.fillWidth: true
                echoMode: TextInput.Password
                placeholderText: Lang.t("common", "password")
                Accessible.name: Lang.t("common", "password")
                enabled: !root.busy
                selectByMouse: true
                onAccepted: root.submit()
            }
            Label {
                id: errorLabel
                objectName: "errorLabel"
                Layout.fillWidth: true
                visible: root.errorText.length > 0
                text: root.errorText
                color: "#c62828"
                wrapMode: Text.WordWrap
                font.pixelSize: 13
            }
            Button {
                id: signInButton
                objectName: "signInButton"
                Layout.fillWidth: true
                Layout.topMargin: 6
                Layout.preferredHeight: 42
                enabled: !root.busy
                Accessible.name: Lang.t("login", "sign_in")
                onClicked: root.submit()
                contentItem: RowLayout {
                    spacing: 8
                    Item { Layout.fillWidth: true }
                    BusyIndicator {
                        running: root.busy
                        visible: root.busy
                        Layout.preferredWidth: 22
                        Layout.preferredHeight: 22
                    }
                    Label {
                        text: root.busy ? Lang.t("login", "signing_in") : Lang.t("login", "sign_in")
                        color: "white"
                        font.pixelSize: 15
                        font.bold: true
                    }
                    Item { Layout.fillWidth: true }
                }
                background: Rectangle {
                    radius: 8
                    color: signInButton.enabled ? (signInButton.down ? Theme.accentDark : Theme.accent) : "#9db4ee"
                }
            }
            RowLayout {
                Layout.fillWidth: true
                Text {
                    objectName: "forgotLink"
                    text: Lang.t("login", "forgot")
                    color: Theme.accent
                    font.pixelSize: 13
                    font.underline: forgotMouse.containsMouse
                    Accessible.role: Accessible.Link
                    Accessible.name: text
                    Accessible.onPressAction: Nav.open("qrc:/ForgotPasswd.qml")
                    MouseArea {
                        id: forgotMouse
                        anchors.fill: parent
                        hoverEnabled: true
                        cursorShape: Qt.PointingHandCursor
                        onClicked: Nav.open("qrc:/ForgotPasswd.qml")
                    }
                }
                Item { Layout.fillWidth: true }
                Text {
                    objectName: "helpLink"
                    visible: Controller.getHelpUrl().length > 0
                    text: Lang.t("login", "help")
                    color: Theme.textMuted
                    font.pixelSize: 13
                    Accessible.role: Accessible.Link
                    Accessible.name: text
                    Accessible.onPressAction: root.openLink(Controller.getHelpUrl())
                    MouseArea {
                        anchors.fill: parent
                        cursorShape: Qt.PointingHandCursor
                        onClicked: root.openLink(Controller.getHelpUrl())
                    }
                }
                Item { Layout.fillWidth: true }
                Text {
                    objectName: "registerLink"
                    text: Lang.t("login", "register")
                    color: Theme.accent
                    font.pixelSize: 13
                    font.underline: registerMouse.containsMouse
                    Accessible.role: Accessible.Link
                    Accessible.name: text
                    Accessible.onPressAction: Nav.open("qrc:/Register.qml")
                    MouseArea {
                        id: registerMouse
                        anchors.fill: parent
                        hoverEnabled: true
                        cursorShape: Qt.PointingHandCursor
                        onClicked: Nav.open("qrc:/Register.qml")
                    }
                }
            }
        }
    }
}
