import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import QtQuick.Window 2.15
import Qt.Controller 1.0
import "components"
import "Radio"

// The windows of the two fingerprint browsers: which exist, what port and line each uses, and which the
// user has configured for the client (the "finger" notes that the settings screen allocates ports to).
Window {
    id: root
    objectName: "fingerBrowserWindow"

    // "loading" while a listing runs, then "ready".
    property string phase: "loading"
    property var windows: []
    property string notice: ""
    property bool noticeIsError: false

    width: 1040
    height: 600
    minimumWidth: 760
    minimumHeight: 420
    title: Lang.t("finger", "title")
    color: Theme.windowBackground

    function refresh() {
        root.phase = "loading"
        Controller.getBitWindowInfo()
    }
    function browserName(type) {
        return type === "bit" ? Lang.t("finger", "browser_a") : Lang.t("finger", "browser_b")
    }
    function setConfigured(id, configured) {
        Controller.setconfigdata("finger", id, configured ? "1" : "0")
        Controller.sendOperateLog("finger_browser", configured ? "configure" : "unconfigure")
        root.refresh()
    }

    Component.onCompleted: refresh()

    Connections {
        target: Controller
        function onQml_bit_info() {
            root.windows = Controller.getBitWindowInfoList()
            root.phase = "ready"
        }
        function onProxyClientMessage(m_type, status, message) {
            if (m_type !== 102)
                return
            root.notice = message !== "" ? message : status ? Lang.t("finger", "opening") : Lang.t("finger", "not_opened")
            root.noticeIsError = !status
        }
        function onQml_close_window_success() {
            root.notice = Lang.t("finger", "closed")
            root.noticeIsError = false
        }
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: Theme.pageMargin
        spacing: 12

        RowLayout {
            Layout.fillWidth: true
            spacing: 8
            Text {
                text: Lang.t("finger", "heading")
                font { family: Theme.fontFamily; pixelSize: 18; bold: true }
                color: Theme.text
                Layout.fillWidth: true
            }
            DTNorButton {
                objectName: "helpButton"
                text: Lang.t("finger", "how_to")
                kind: "link"
                onClicked: Controller.jumpUrl(Controller.getHelpUrl() + "?lang=" + Controller.getLanguageCode())
            }
            DTNorButton {
                objectName: "forgetNotesButton"
                text: Lang.t("finger", "forget")
                kind: "danger"
                enabled: root.phase === "ready"
                onClicked: {
                    Controller.deleteconfignodedata("finger")
                    root.refresh()
                }
            }
            DTNorButton {
                objectName: "refreshButton"
                text: root.phase === "loading" ? Lang.t("finger", "refreshing") : Lang.t("finger", "refresh")
                kind: "primary"
                enabled: root.phase === "ready"
                onClicked: root.refresh()
            }
        }

        Text {
            text: Lang.t("finger", "hint")
            wrapMode: Text.WordWrap
            font { family: Theme.fontFamily; pixelSize: Theme.smallFontSize }
            color: Theme.textMuted
            Layout.fillWidth: true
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

        Rectangle {
            Layout.fillWidth: true
            Layout.fillHeight: true
            radius: Theme.radius
            color: Theme.card
            border.color: Theme.frame

            readonly property var columns: [
                { title: Lang.t("finger", "col_browser"), width: 84 }, { title: Lang.t("finger", "col_seq"), width: 36 },
                { title: Lang.t("finger", "col_name"), width: 120 }, { title: Lang.t("finger", "col_group"), width: 84 },
                { title: Lang.t("finger", "col_remark"), width: 96 }, { title: Lang.t("finger", "col_port"), width: 56 },
                { title: Lang.t("finger", "col_ip"), width: 116 }, { title: Lang.t("finger", "col_country"), width: 100 },
                { title: Lang.t("finger", "col_configured"), width: 84 }, { title: Lang.t("finger", "col_window"), width: 200 }
            ]

            Row {
                id: header
                x: 12
                height: Theme.rowHeight
                Repeater {
                    model: parent.parent.columns
                    Text {
                        width: modelData.width
                        height: Theme.rowHeight
                        text: modelData.title
                        verticalAlignment: Text.AlignVCenter
                        font { family: Theme.fontFamily; pixelSize: Theme.smallFontSize; bold: true }
                        color: Theme.textMuted
                    }
                }
            }

            ListView {
                id: list
                objectName: "windowList"
                anchors { top: header.bottom; left: parent.left; right: parent.right; bottom: parent.bottom; margins: 1 }
                clip: true
                model: root.windows
                ScrollBar.vertical: ScrolbarViewVertical { Accessible.name: Lang.t("finger", "scroll") }
                delegate: Rectangle {
                    objectName: "windowRow"
                    property QtObject w: modelData
                    width: list.width
                    height: Theme.rowHeight
                    color: index % 2 ? Theme.rowAlternate : Theme.card
                    Row {
                        x: 11
                        anchors.verticalCenter: parent.verticalCenter
                        Repeater {
                            model: [root.browserName(w.qBrowserType), w.qSeq, w.qName, w.qGroupName, w.qRemark,
                                w.qPort > 0 ? w.qPort : "—", w.qLocalIp, w.qCountry]
                            Text {
                                anchors.verticalCenter: parent.verticalCenter
                                objectName: ["typeCell", "seqCell", "nameCell", "groupCell", "remarkCell",
                                    "portCell", "ipCell", "countryCell"][index]
                                width: [84, 36, 120, 84, 96, 56, 116, 100][index]
                                text: modelData === undefined ? "" : String(modelData)
                                elide: Text.ElideRight
                                font { family: Theme.fontFamily; pixelSize: Theme.fontSize }
                                color: Theme.text
                            }
                        }
                        CheckButtonDefault {
                            anchors.verticalCenter: parent.verticalCenter
                            objectName: "configuredBox"
                            width: 84
                            height: 24
                            checked: w.qOperate === "1"
                            text: checked ? Lang.t("finger", "yes") : Lang.t("finger", "no")
                            Accessible.name: Lang.t("finger", "configured_name").arg(w.qName)
                            onToggled: root.setConfigured(w.qId, checked)
                        }
                        Row {
                            spacing: 6
                            DTNorButton {
                                objectName: "openButton"
                                compact: true
                                kind: "primary"
                                text: Lang.t("finger", "open")
                                Accessible.name: Lang.t("finger", "open_name").arg(w.qName)
                                onClicked: Controller.openBitBrowserWindow(w.qId, true, true)
                            }
                            DTNorButton {
                                objectName: "closeButton"
                                compact: true
                                text: Lang.t("finger", "close")
                                Accessible.name: Lang.t("finger", "close_name").arg(w.qName)
                                onClicked: Controller.closeBitBrowserWindow(w.qId)
                            }
                            DTNorButton {
                                objectName: "clearCacheButton"
                                compact: true
                                kind: "link"
                                // Only the first browser clears a window's cache from outside.
                                visible: w.qBrowserType === "bit"
                                text: Lang.t("finger", "clear_cache")
                                Accessible.name: Lang.t("finger", "clear_cache_name").arg(w.qName)
                                onClicked: {
                                    Controller.clearBitWindowCache(w.qId)
                                    root.notice = Lang.t("finger", "clearing").arg(w.qName)
                                    root.noticeIsError = false
                                }
                            }
                        }
                    }
                }
            }

            Text {
                objectName: "stateText"
                anchors.centerIn: parent
                visible: root.phase === "loading" || root.windows.length === 0
                text: root.phase === "loading" ? Lang.t("finger", "looking")
                                               : Lang.t("finger", "none")
                font { family: Theme.fontFamily; pixelSize: Theme.fontSize }
                color: Theme.textMuted
            }
        }
    }
}
