import QtQuick 2.15
import QtQuick.Layouts 1.15
import Qt.Controller 1.0
import "components"

// Registration: e-mail, password twice, the mailed code (when the service asks for one), an invitation code.
Sheet {
    id: form
    objectName: "registerSheet"
    title: Lang.t("register", "title")

    property bool busy: false
    property string errorText: ""
    property bool done: false
    readonly property bool needsCode: Controller.getEmail_switch() !== "0"

    function submit() {
        if (busy)
            return
        emailField.error = Controller.checkRegExpIsMatch("^[^@\\s]+@[^@\\s]+\\.[^@\\s]+$", emailField.text.trim())
                ? "" : Lang.t("form", "email_invalid")
        passwordField.error = passwordField.text.length < 6 || Controller.checkSpecailText(passwordField.text)
                ? Lang.t("form", "password_rule") : ""
        confirmField.error = confirmField.text !== passwordField.text ? Lang.t("form", "password_mismatch") : ""
        codeRow.error = needsCode && codeRow.text.trim().length === 0 ? Lang.t("form", "code_missing") : ""
        if (emailField.error || passwordField.error || confirmField.error || codeRow.error)
            return
        errorText = ""
        busy = true
        Controller.sendOperateLog("register", "")
        Controller.registerUrl(emailField.text.trim(), passwordField.text, confirmField.text, codeRow.text.trim(),
                               inviterField.text.trim())
    }

    Connections {
        target: Controller
        function onQml_register_status(status, message) {
            form.busy = false
            form.done = status
            form.errorText = status ? "" : (message.length > 0 ? message : Lang.t("common", "unreachable"))
        }
    }

    Text {
        Layout.fillWidth: true
        text: form.done ? Lang.t("register", "done") : Lang.t("register", "intro")
        wrapMode: Text.WordWrap
        color: form.done ? Theme.success : Theme.textMuted
        font { family: Theme.fontFamily; pixelSize: Theme.fontSize }
    }
    FormField {
        id: emailField
        objectName: "registerEmail"
        visible: !form.done
        label: Lang.t("common", "email")
        placeholderText: "name@example.com"
        input.inputMethodHints: Qt.ImhEmailCharactersOnly | Qt.ImhNoAutoUppercase
        input.focus: true
        onAccepted: passwordField.input.forceActiveFocus()
    }
    FormField {
        id: passwordField
        objectName: "registerPassword"
        visible: !form.done
        label: Lang.t("common", "password")
        echoMode: TextInput.Password
        onAccepted: confirmField.input.forceActiveFocus()
    }
    FormField {
        id: confirmField
        objectName: "registerConfirm"
        visible: !form.done
        label: Lang.t("form", "password_again")
        echoMode: TextInput.Password
        onAccepted: form.needsCode ? codeRow.forceActiveFocus() : inviterField.input.forceActiveFocus()
    }
    EmailCodeField {
        id: codeRow
        visible: form.needsCode && !form.done
        email: emailField.text.trim()
        mode: "register"
    }
    FormField {
        id: inviterField
        objectName: "registerInviter"
        visible: !form.done
        label: Lang.t("register", "inviter")
        placeholderText: Lang.t("register", "inviter_hint")
        onAccepted: form.submit()
    }
    Text {
        objectName: "registerError"
        Layout.fillWidth: true
        visible: form.errorText.length > 0
        text: form.errorText
        color: Theme.danger
        wrapMode: Text.WordWrap
        font { family: Theme.fontFamily; pixelSize: Theme.fontSize }
    }
    DTNorButton {
        objectName: "registerSubmit"
        Layout.fillWidth: true
        kind: "primary"
        enabled: !form.busy
        text: form.done ? Lang.t("register", "to_sign_in") : form.busy ? Lang.t("register", "working") : Lang.t("register", "submit")
        onClicked: form.done ? form.closeRequested() : form.submit()
    }
}
