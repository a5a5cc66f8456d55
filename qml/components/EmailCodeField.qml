import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import Qt.Controller 1.0
import ".."

// The e-mail code row of registration and password reset: the code field and a button that asks the
// service to mail a code, then counts down before it can be asked again.
ColumnLayout {
    id: row
    property string email: ""
    property string mode: "register" // sendCodeUrl's type
    property alias text: codeField.text
    property string error: ""
    property string notice: ""
    property int waitSeconds: 0

    Layout.fillWidth: true
    spacing: 4

    function request() {
        if (waitSeconds > 0)
            return
        if (!Controller.checkRegExpIsMatch("^[^@\\s]+@[^@\\s]+\\.[^@\\s]+$", email)) {
            error = Lang.t("form", "email_invalid")
            return
        }
        error = ""
        notice = Lang.t("form", "code_sending")
        waitSeconds = 60
        // The answer's signal carries this mode back.
        Controller.setEmailCode(mode)
        Controller.sendCodeUrl(email, mode)
    }

    Connections {
        target: Controller
        function onQml_getEmailCode(mode, status, message) {
            if (mode !== row.mode)
                return
            row.notice = status ? Lang.t("form", "code_sent") : ""
            row.error = status ? "" : (message.length > 0 ? message : Lang.t("common", "unreachable"))
            if (!status)
                row.waitSeconds = 0
        }
    }

    Timer {
        interval: 1000
        repeat: true
        running: row.waitSeconds > 0
        onTriggered: row.waitSeconds--
    }

    Text {
        text: Lang.t("form", "code")
        color: Theme.text
        font { family: Theme.fontFamily; pixelSize: Theme.fontSize }
    }
    RowLayout {
        Layout.fillWidth: true
        spacing: Theme.spacingSmall
        TextField {
            id: codeField
            objectName: "codeField"
            Layout.fillWidth: true
            Layout.preferredHeight: Theme.controlHeight
            selectByMouse: true
            inputMethodHints: Qt.ImhDigitsOnly
            font { family: Theme.fontFamily; pixelSize: Theme.fontSize }
            Accessible.name: Lang.t("form", "code")
        }
        DTNorButton {
            objectName: "sendCodeButton"
            enabled: row.waitSeconds === 0
            text: row.waitSeconds > 0 ? Lang.t("form", "code_wait").arg(row.waitSeconds) : Lang.t("form", "code_send")
            onClicked: row.request()
        }
    }
    Text {
        visible: row.error.length > 0 || row.notice.length > 0
        text: row.error.length > 0 ? row.error : row.notice
        color: row.error.length > 0 ? Theme.danger : Theme.success
        wrapMode: Text.WordWrap
        Layout.fillWidth: true
        font { family: Theme.fontFamily; pixelSize: Theme.smallFontSize }
    }
}
