import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import Qt.Controller 1.0
import Qt.UpdateInfo 1.0
import "components"

// A newer version: what changed, then the download with its progress, then the installer.
Sheet {
    id: update
    objectName: "updateSheet"
    title: Lang.t("update", "title")
    cardWidth: 480

    property string phase: "offer" // offer, downloading, ready, failed
    property real received: 0
    property real total: 0

    function start() {
        phase = "downloading"
        Controller.sendOperateLog("update", UpdateInfo.getShowVersion())
        Controller.downloadUpdateFile(UpdateInfo.getDownUrl())
    }
    function install() {
        if (!Controller.runProgrameByName(Controller.getUpdateFileName())) {
            phase = "failed"
            return
        }
        Controller.sendInstallLog("3")
        Qt.quit()
    }
    function later() {
        // A forced update leaves no way around it but to sign in again after it.
        if (UpdateInfo.getForceUpate() && !Controller.getIsLogin())
            return
        update.closeRequested()
    }

    Connections {
        target: Controller
        function onSendDownloadUpdatePraProgress(currentValue, maxValue) {
            update.received = currentValue
            update.total = maxValue
        }
        function onSendDownloadFileSuccess() { update.phase = "ready" }
        function onUpdateStatus(status, message) { if (!status && update.phase === "downloading") update.phase = "failed" }
    }

    RowLayout {
        Layout.fillWidth: true
        spacing: Theme.spacing
        Text {
            text: Lang.t("update", "version").arg(UpdateInfo.getShowVersion())
            color: Theme.text
            font { family: Theme.fontFamily; pixelSize: Theme.headingFontSize; bold: true }
        }
        Text {
            text: Lang.t("update", "current").arg(Controller.getShowVersion())
            color: Theme.textMuted
            font { family: Theme.fontFamily; pixelSize: Theme.smallFontSize }
        }
    }
    Text {
        objectName: "updateNotes"
        Layout.fillWidth: true
        text: UpdateInfo.getDesc().length > 0 ? UpdateInfo.getDesc() : Lang.t("update", "no_notes")
        wrapMode: Text.WordWrap
        color: Theme.text
        font { family: Theme.fontFamily; pixelSize: Theme.fontSize }
    }
    ProgressBar {
        id: bar
        objectName: "updateProgress"
        Layout.fillWidth: true
        visible: update.phase !== "offer"
        from: 0
        to: Math.max(1, update.total)
        value: update.phase === "ready" ? to : update.received
        indeterminate: update.phase === "downloading" && update.total <= 0
        Accessible.name: Lang.t("update", "progress")
    }
    Text {
        objectName: "updateStatus"
        Layout.fillWidth: true
        visible: update.phase !== "offer"
        color: update.phase === "failed" ? Theme.danger : Theme.textMuted
        wrapMode: Text.WordWrap
        font { family: Theme.fontFamily; pixelSize: Theme.smallFontSize }
        text: update.phase === "ready" ? Lang.t("update", "ready")
            : update.phase === "failed" ? Lang.t("update", "failed")
            : update.total > 0 ? Lang.t("update", "received").arg((update.received / 1048576).toFixed(1)).arg((update.total / 1048576).toFixed(1))
            : Lang.t("update", "starting")
    }
    RowLayout {
        Layout.fillWidth: true
        Layout.topMargin: Theme.spacingSmall
        spacing: Theme.spacingSmall
        Item { Layout.fillWidth: true }
        DTNorButton {
            objectName: "updateLater"
            visible: update.phase === "offer" || update.phase === "failed"
            enabled: !UpdateInfo.getForceUpate()
            text: Lang.t("update", "later")
            onClicked: update.later()
        }
        DTNorButton {
            objectName: "updateAction"
            kind: "primary"
            enabled: update.phase !== "downloading"
            text: update.phase === "ready" ? Lang.t("update", "install")
                : update.phase === "downloading" ? Lang.t("update", "downloading")
                : update.phase === "failed" ? Lang.t("common", "retry") : Lang.t("update", "download")
            onClicked: update.phase === "ready" ? update.install() : update.start()
        }
    }
}
