import QtQuick 2.15
import kw.UiConfig 1.0
import Qt.Controller 1.0

// Loads the language file in use and hands its texts to the screens. Every text binding reads `revision`,
// so a switch of language re-evaluates each binding once, after the whole file is in.
QtObject {
    id: texts

    property int revision: 0
    property bool loading: false
    readonly property string fileName: config.fileName

    function t(uid, key) {
        revision
        var configured = Controller.getProperty(uid, key)
        if (configured.length > 0)
            return configured
        var value = config.getUiData(uid, key)
        return value === undefined || value === null ? "" : String(value)
    }

    // Time left as the language writes it ("29 d 2 h", "3 h 5 min"); none left reads "Expired".
    function timeLeft(seconds) {
        if (seconds <= 0)
            return t("static_lines", "expired")
        var days = Math.floor(seconds / 86400)
        var hours = Math.floor((seconds % 86400) / 3600)
        if (days > 0)
            return t("static_lines", "x_d_y_h").arg(days).arg(hours)
        return t("static_lines", "x_h_y_min").arg(hours).arg(Math.floor((seconds % 3600) / 60))
    }

    function load(path) {
        if (path.length === 0)
            return
        loading = true
        config.fileName = path
        config.loadUiConfig()
        loading = false
        revision++
    }

    function refresh() { revision++ }

    readonly property UiConfig config: UiConfig {
        installFolder: Controller.installFolder()
        // Reload mode: the file is read again every second and applied when its bytes changed.
        onCplusSignalTimer: texts.reloadTimer.start()
        onCplusSignalUpdateData: if (!texts.loading) Qt.callLater(texts.refresh)
        onCplusSignalUiReload: Qt.callLater(texts.refresh)
    }

    readonly property Timer reloadTimer: Timer {
        interval: 1000
        repeat: true
        onTriggered: texts.config.loadUiConfig()
    }

    Component.onCompleted: {
        loading = true
        config.initConfig("")
        loading = false
        revision++
    }
}
