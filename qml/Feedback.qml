import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import Qt.Controller 1.0
import Qt.Clipboard 1.0
import Qt.UserInfo 1.0
import "components"
import "Combox"

// A problem or an idea for the service, with the ways to reach its support.
Sheet {
    id: form
    objectName: "feedbackSheet"
    title: Lang.t("feedback", "title")
    cardWidth: 520

    property bool busy: false
    property bool sent: false
    property string errorText: ""
    readonly property var categories: [
        { text: Lang.t("feedback", "cat_problem"), value: "1" },
        { text: Lang.t("feedback", "cat_idea"), value: "2" },
        { text: Lang.t("feedback", "cat_other"), value: "3" }
    ]

    function submit() {
        if (busy)
            return
        if (content.text.trim().length < 10) {
            errorText = Lang.t("feedback", "too_short")
            return
        }
        errorText = ""
        busy = true
        Controller.sendFeedbackLog(categories[category.currentIndex].value, content.text.trim(), email.text.trim())
    }

    Clipboard { id: clipboard }

    Connections {
        target: Controller
        function onFeedback_success(status, message) {
            form.busy = false
            form.sent = status
            if (status)
                content.text = ""
        }
    }
    // The service answers a refused feedback with nothing the form hears; it stops waiting after the watchdog.
    Timer {
        interval: Controller.requestTimeoutMs() * 1.25
        running: form.busy
        onTriggered: { form.busy = false; form.errorText = Lang.t("common", "timeout") }
    }

    Text {
        text: Lang.t("feedback", "category")
        color: Theme.text
        font { family: Theme.fontFamily; pixelSize: Theme.fontSize }
    }
    DTCombox3 {
        id: category
        objectName: "feedbackCategory"
        Layout.fillWidth: true
        model: form.categories.map(function (c) { return c.text })
        Accessible.name: Lang.t("feedback", "category")
    }
    Text {
        text: Lang.t("feedback", "content")
        color: Theme.text
        font { family: Theme.fontFamily; pixelSize: Theme.fontSize }
    }
    ScrollView {
        Layout.fillWidth: true
        Layout.preferredHeight: 120
        TextArea {
            id: content
            objectName: "feedbackContent"
            wrapMode: TextEdit.Wrap
            selectByMouse: true
            placeholderText: Lang.t("feedback", "content_hint")
            Accessible.name: Lang.t("feedback", "content")
            font { family: Theme.fontFamily; pixelSize: Theme.fontSize }
            background: Rectangle { radius: Theme.controlRadius; border.color: content.activeFocus ? Theme.accent : Theme.frame }
        }
    }
    FormField {
        id: email
        objectName: "feedbackEmail"
        label: Lang.t("feedback", "reply_to")
        text: UserInfo.getEmail()
    }
    Text {
        objectName: "feedbackStatus"
        Layout.fillWidth: true
        visible: form.errorText.length > 0 || form.sent
        text: form.errorText.length > 0 ? form.errorText : Lang.t("feedback", "thanks")
        color: form.errorText.length > 0 ? Theme.danger : Theme.success
        wrapMode: Text.WordWrap
        font { family: Theme.fontFamily; pixelSize: Theme.fontSize }
    }
    DTNorButton {
        objectName: "feedbackSubmit"
        Layout.fillWidth: true
        kind: "primary"
        enabled: !form.busy
        text: form.busy ? Lang.t("feedback", "sending") : Lang.t("feedback", "submit")
        onClicked: form.submit()
    }
    Rectangle { Layout.fillWidth: true; height: 1; color: Theme.frame; visible: contacts.visible }
    Text {
        visible: contacts.visible
        text: Lang.t("feedback", "contact")
        color: Theme.textMuted
        font { family: Theme.fontFamily; pixelSize: Theme.smallFontSize }
    }
    Flow {
        id: contacts
        Layout.fillWidth: true
        visible: Controller.getfeekback_email().length > 0 || Controller.getfeekback_telegram().length > 0
                 || Controller.getHelpUrl().length > 0
        spacing: Theme.spacingSmall
        DTNorButton {
            objectName: "feedbackCopyEmail"
            compact: true
            visible: Controller.getfeekback_email().length > 0
            text: Lang.t("feedback", "copy_email").arg(Controller.getfeekback_email())
            onClicked: clipboard.setText(Controller.getfeekback_email())
        }
        DTNorButton {
            objectName: "feedbackTelegram"
            compact: true
            visible: Controller.getfeekback_telegram().length > 0
            text: Lang.t("feedback", "telegram")
            onClicked: Controller.jumpUrl(Controller.getfeekback_telegram())
        }
        DTNorButton {
            objectName: "feedbackHelp"
            compact: true
            visible: Controller.getHelpUrl().length > 0
            text: Lang.t("feedback", "help")
            onClicked: Controller.jumpUrl(Controller.getHelpUrl())
        }
    }
}
