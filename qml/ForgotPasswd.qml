import QtQuick 2.15
import QtQuick.Layouts 1.15
import Qt.Controller 1.0
import "components"

// Password reset with a mailed code; on success the account is signed in with the new password.
Sheet {
    id: form
    objectName: "forgotSheet"
    title: Lang.t("forgot", "title")

    property bool busy: false
    property string errorText: ""

    function submit() {
        if (busy)
            return
        emailField.error = Controller.checkRegExpIsMatch("^[^@\\s]+@[^@\\s]+\\.[^@\\s]+$", emailField.text.trim())
                ? "" : Lang.t("form", "email_invalid")
        passwordField.error = passwordField.text.length < 6 || Controller.checkSpecailText(passwordField.text)
                ? Lang.t("form", "password_rule") : ""
        confirmField.error = confirmField.text !== passwordField.text ? Lang.t("form", "password_mismatch") : ""
        codeRow.error = codeRow.text.trim().length === 0 ? Lang.t("form", "code_missing") : ""
        if (emailField.error || passwordField.error || confirmField.error || codeRow.error)
            return
        errorText = ""
        busy = true
        Controller.sendOperateLog("forget_password", "")
        Controller.forgetPasswordUrl(emailField.text.trim(), passwordField.text, confirmField.text, codeRow.text.trim())
    }

    Connections {
        target: Controller
        function onQml_forgetPasswd_status(status, message) {
            if (!status) {
                form.busy = false
                form.errorText = message.length > 0 ? message : Lang.t("common", "unreachable")
                return
            }
            Controller.login(emailField.text.trim(), passwordField.text)
            form.closeRequested()
        }
    }

    Text {
        Layout.fillWidth: true
        text: Lang.t("forgot", "intro")
        wrapMode: Text.WordWrap
        color: Theme.textMuted
        font { family: Theme.fontFamily; pixelSize: Theme.fontSize }
    }
    FormField {
        id: emailField
        objectName: "forgotEmail"
        label: Lang.t("common", "email")
        placeholderText: "name@example.com"
        input.focus: true
        onAccepted: codeRow.forceActiveFocus()
    }
    EmailCodeField {
        id: codeRow
        email: emailField.text.trim()
        mode: "forget"
    }
    FormField {
        id: passwordField
        objectName: "forgotPassword"
        label: Lang.t("forgot", "new_password")
        echoMode: TextInput.Password
        onAccepted: confirmField.input.forceActiveFocus()
    }
    FormField {
        id: confirmField
        objectName: "forgotConfirm"
        label: Lang.t("form", "password_again")
        echoMode: TextInput.Password
        onAccepted: form.submit()
    }
    Text {
        objectName: "forgotError"
        Layout.fillWidth: true
        visible: form.errorText.length > 0
        text: form.errorText
        color: Theme.danger
        wrapMode: Text.WordWrap
        font { family: Theme.fontFamily; pixelSize: Theme.fontSize }
    }
    DTNorButton {
        objectName: "forgotSubmit"
        Layout.fillWidth: true
        kind: "primary"
        enabled: !form.busy
        text: form.busy ? Lang.t("register", "working") : Lang.t("forgot", "submit")
        onClicked: form.submit()
    }
}
