import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import Qt.Controller 1.0
import Qt.Clipboard 1.0
import "../components"
import ".."

// The general settings: language, start with the system, this computer's address, releasing every port.
ColumnLayout {
    id: general
    spacing: Theme.spacing
    implicitWidth: 560

    property string notice: ""
    property bool noticeIsError: false
    property bool releasing: false

    Clipboard { id: clipboard }

    Connections {
        target: Controller
        function onFreePortStatus(status, message) {
            general.releasing = false
            general.noticeIsError = !status
            general.notice = status ? Lang.t("settings", "released") : (message.length > 0 ? message : Lang.t("common", "unreachable"))
        }
        function onFreeOnePortStatus(status, message) {
            general.noticeIsError = !status
            general.notice = status ? Lang.t("settings", "released") : message
        }
        function onQml_clearList() { general.releasing = false }
        function onFreePortTimeout() { general.releasing = false; general.noticeIsError = true; general.notice = Lang.t("common", "timeout") }
    }

    component SettingRow: RowLayout {
        property alias title: rowTitle.text
        property alias detail: rowDetail.text
        Layout.fillWidth: true
        spacing: Theme.spacing
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            Text { id: rowTitle; color: Theme.text; font { family: Theme.fontFamily; pixelSize: Theme.fontSize; bold: true } }
            Text {
                id: rowDetail
                Layout.fillWidth: true
                wrapMode: Text.WordWrap
                color: Theme.textMuted
                font { family: Theme.fontFamily; pixelSize: Theme.smallFontSize }
            }
        }
    }

    SettingRow {
        title: Lang.t("settings", "language")
        detail: Lang.t("settings", "language_hint")
        LanguageChooser { objectName: "settingLanguage" }
    }
    SettingRow {
        title: Lang.t("settings", "start_with_system")
        detail: Lang.t("settings", "start_with_system_hint")
        DTSwitchButton {
            objectName: "settingStartOpen"
            checked: Controller.getStartOpen() === "1"
            Accessible.name: Lang.t("settings", "start_with_system")
            onToggled: { Controller.setStartOpen(checked ? "1" : "0"); Controller.saveConfigToFile() }
        }
    }
    SettingRow {
        title: Lang.t("settings", "local_address")
        detail: Controller.getLocalIp().length > 0 ? Controller.getLocalIp() : Lang.t("settings", "no_address")
        DTNorButton {
            objectName: "settingCopyAddress"
            compact: true
            enabled: Controller.getLocalIp().length > 0
            text: Lang.t("common", "copy")
            onClicked: { clipboard.setText(Controller.getLocalIp()); general.noticeIsError = false; general.notice = Lang.t("common", "copied") }
        }
    }
    SettingRow {
        title: Lang.t("settings", "release_all")
        detail: Lang.t("settings", "release_all_hint")
        DTNorButton {
            objectName: "settingReleaseAll"
            compact: true
            kind: "danger"
            enabled: !general.releasing
            text: general.releasing ? Lang.t("settings", "releasing") : Lang.t("settings", "release")
            onClicked: confirm.open()
        }
    }
    Text {
        objectName: "settingNotice"
        Layout.fillWidth: true
        visible: general.notice.length > 0
        text: general.notice
        wrapMode: Text.WordWrap
        color: general.noticeIsError ? Theme.danger : Theme.success
        font { family: Theme.fontFamily; pixelSize: Theme.fontSize }
    }

    CustomTipsForm {
        id: confirm
        title: Lang.t("settings", "release_all")
        message: Lang.t("settings", "release_confirm")
        acceptText: Lang.t("settings", "release")
        dangerous: true
        onAccepted: { general.releasing = true; Controller.freeProxyPort() }
    }
}
