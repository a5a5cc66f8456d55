import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import Qt.Controller 1.0
import Qt.Clipboard 1.0
import "../components"
import ".."
import "../Combox"
import "../Radio"

// The local ports: copy, release, give a bound port to a configured fingerprint-browser window.
ColumnLayout {
    id: root
    objectName: "portsPage"
    spacing: 10
    implicitWidth: 880
    implicitHeight: 480

    property var rows: []
    property var configuredWindows: []
    property string notice: ""
    property bool noticeIsError: false
    // The port and window of an allocation waiting for the browser's answer.
    property var pendingAllocation: null

    function refreshPorts() {
        Controller.getPortForwordList()
    }
    function refreshWindows() {
        if (Controller.checkOperate())
            Controller.getBitWindowInfo()
        else
            root.configuredWindows = []
    }
    // The fingerprint-browser windows, where windows are marked as configured; the ports here offer the
    // configured ones once that window closes.
    property var fingerWindow: null
    function openFingerBrowsers() {
        if (!root.fingerWindow) {
            root.fingerWindow = Qt.createComponent("qrc:/FingerBrowser.qml").createObject(root)
            root.fingerWindow.closing.connect(root.refreshWindows)
        }
        root.fingerWindow.show()
        root.fingerWindow.raise()
        root.fingerWindow.requestActivate()
    }
    function tell(text, isError) {
        root.notice = text
        root.noticeIsError = isError
    }
    function forgetBinding(port) {
        // Remembered bindings belong to the static-line part; older builds lack the call.
        if (typeof Controller.setFreeOwnIp === "function")
            Controller.setFreeOwnIp(port)
    }
    function release(port) {
        Controller.set_free_PortNum(port)
        forgetBinding(port)
        Controller.freeOneProxyPort(port)
    }
    function allocate(row, window) {
        root.pendingAllocation = { ip: row.bindip, name: window.qName }
        Controller.setBitBrowser(window.qId, Number(row.nowPort), Controller.getLocalIp(), "socks5", 2)
    }

    Component.onCompleted: {
        refreshPorts()
        refreshWindows()
    }

    Clipboard { id: clipboard }

    Connections {
        target: Controller
        function onQml_clearList() { root.rows = [] }
        function onQml_get_use_ip_info(nowIP, nowPort, type, bindip, bindcity, country, isp, line_type, allocate) {
            var next = root.rows.slice()
            next.push({ nowIP: nowIP, nowPort: nowPort, type: type, bindip: bindip, bindcity: bindcity,
                        country: country, isp: isp, lineType: line_type, allocate: allocate })
            root.rows = next
        }
        function onFreePortStatus(status, message) {
            root.tell(status ? Lang.t("ports", "all_released") : message, !status)
            root.refreshPorts()
        }
        function onFreeOnePortStatus(status, message) {
            root.tell(status ? Lang.t("ports", "one_released").arg(Controller.get_free_PortNum()) : message, !status)
            root.refreshPorts()
        }
        function onQml_bit_info() { root.configuredWindows = Controller.getBitWindowInfoPopupList() }
        function onQml_update_bitsetting_finished() {
            if (!root.pendingAllocation)
                return
            Controller.setPortListAllocate(root.pendingAllocation.ip, root.pendingAllocation.name)
            root.tell(Lang.t("ports", "allocated").arg(root.pendingAllocation.name).arg(root.pendingAllocation.ip), false)
            root.pendingAllocation = null
            root.refreshPorts()
        }
        function onQml_bool_bit_health(flag) {
            if (!flag)
                root.tell(Lang.t("ports", "no_health"), true)
        }
    }

    Rectangle {
        objectName: "noticeBar"
        Layout.fillWidth: true
        Layout.preferredHeight: 34
        visible: root.notice !== ""
        radius: Theme.controlRadius
        color: root.noticeIsError ? Theme.dangerSoft : Theme.successSoft
        Text {
            objectName: "noticeText"
            anchors { fill: parent; leftMargin: 12 }
            verticalAlignment: Text.AlignVCenter
            text: root.notice
            color: root.noticeIsError ? Theme.danger : Theme.text
            font { family: Theme.fontFamily; pixelSize: Theme.fontSize }
        }
    }

    RowLayout {
        Layout.fillWidth: true
        Text {
            Layout.fillWidth: true
            text: Controller.checkOperate() ? Lang.t("ports", "hint_configured")
                                            : Lang.t("ports", "hint_none")
            wrapMode: Text.WordWrap
            font { family: Theme.fontFamily; pixelSize: Theme.smallFontSize }
            color: Theme.textMuted
        }
        DTNorButton {
            objectName: "openFingerBrowsersButton"
            text: Lang.t("finger", "title")
            onClicked: root.openFingerBrowsers()
        }
        DTNorButton {
            objectName: "refreshPortsButton"
            text: Lang.t("ports", "refresh")
            onClicked: { root.refreshPorts(); root.refreshWindows() }
        }
        DTNorButton {
            objectName: "releaseAllButton"
            text: Lang.t("settings", "release_all")
            kind: "danger"
            onClicked: {
                root.forgetBinding(9999)
                Controller.freeProxyPort()
            }
        }
    }

    Rectangle {
        Layout.fillWidth: true
        Layout.fillHeight: true
        radius: Theme.radius
        color: Theme.card
        border.color: Theme.frame

        Row {
            id: portHeader
            x: 12
            height: Theme.rowHeight
            Repeater {
                model: [[Lang.t("ports", "col_port"), 150], [Lang.t("ports", "col_line"), 120], [Lang.t("ports", "col_city"), 100],
                    [Lang.t("ports", "col_country"), 100], [Lang.t("ports", "col_window"), 110], [Lang.t("controls", "actions"), 340]]
                Text {
                    width: modelData[1]
                    height: Theme.rowHeight
                    text: modelData[0]
                    verticalAlignment: Text.AlignVCenter
                    font { family: Theme.fontFamily; pixelSize: Theme.smallFontSize; bold: true }
                    color: Theme.textMuted
                }
            }
        }

        ListView {
            id: portList
            objectName: "portList"
            anchors { top: portHeader.bottom; left: parent.left; right: parent.right; bottom: parent.bottom; margins: 1 }
            clip: true
            model: root.rows
            ScrollBar.vertical: ScrolbarViewVertical { Accessible.name: Lang.t("ports", "scroll") }
            delegate: Rectangle {
                objectName: "portRow"
                readonly property var row: modelData
                readonly property bool bound: row.type === "1"
                width: portList.width
                height: Theme.rowHeight
                color: index % 2 ? Theme.rowAlternate : Theme.card
                Row {
                    x: 11
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 0
                    Text { anchors.verticalCenter: parent.verticalCenter; objectName: "portCell"; width: 150; text: row.nowIP + ":" + row.nowPort; font.family: Theme.fontFamily; font.pixelSize: Theme.fontSize; color: Theme.text }
                    Text { anchors.verticalCenter: parent.verticalCenter; objectName: "lineCell"; width: 120; text: bound ? row.bindip : Lang.t("ports", "free"); font.family: Theme.fontFamily; font.pixelSize: Theme.fontSize; color: bound ? Theme.text : Theme.textMuted }
                    Text { anchors.verticalCenter: parent.verticalCenter; width: 100; text: bound ? row.bindcity : ""; elide: Text.ElideRight; font.family: Theme.fontFamily; font.pixelSize: Theme.fontSize; color: Theme.text }
                    Text { anchors.verticalCenter: parent.verticalCenter; width: 100; text: bound ? row.country : ""; elide: Text.ElideRight; font.family: Theme.fontFamily; font.pixelSize: Theme.fontSize; color: Theme.text }
                    Text { anchors.verticalCenter: parent.verticalCenter; objectName: "allocateCell"; width: 110; text: bound && row.allocate !== "Allocate" ? row.allocate : ""; elide: Text.ElideRight; font.family: Theme.fontFamily; font.pixelSize: Theme.fontSize; color: Theme.accent }
                    Row {
                        spacing: 6
                        visible: bound
                        DTNorButton {
                            objectName: "copyButton"
                            compact: true
                            text: Lang.t("common", "copy")
                            Accessible.name: Lang.t("ports", "copy_name").arg(row.nowIP).arg(row.nowPort)
                            onClicked: { clipboard.setText(row.nowIP + ":" + row.nowPort); root.tell(Lang.t("ports", "copied").arg(row.nowIP).arg(row.nowPort), false) }
                        }
                        DTNorButton {
                            objectName: "releaseButton"
                            compact: true
                            kind: "danger"
                            text: Lang.t("settings", "release")
                            Accessible.name: Lang.t("ports", "release_name").arg(row.nowPort)
                            onClicked: root.release(Number(row.nowPort))
                        }
                        DTCombox3 {
                            id: windowChoice
                            objectName: "windowChoice"
                            width: 120
                            height: 28
                            visible: root.configuredWindows.length > 0
                            model: root.configuredWindows
                            textRole: "qName"
                            Accessible.name: Lang.t("ports", "window_for").arg(row.nowPort)
                        }
                        DTNorButton {
                            objectName: "allocateButton"
                            compact: true
                            kind: "primary"
                            visible: root.configuredWindows.length > 0
                            enabled: root.pendingAllocation === null
                            text: Lang.t("ports", "assign")
                            Accessible.name: Lang.t("ports", "assign_name").arg(row.nowPort)
                            onClicked: root.allocate(row, root.configuredWindows[windowChoice.currentIndex])
                        }
                    }
                }
            }
        }
    }
}
