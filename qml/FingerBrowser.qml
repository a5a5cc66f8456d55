import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import QtQuick.Window 2.15
import Qt.Controller 1.0
import "components"

// The windows of the two fingerprint browsers: which exist, what port and line each uses, and which the
// user has configured for the client (the "finger" notes that the settings screen allocates ports to).
Window {
    id: root
    objectName: "fingerBrowserWindow"

    // "loading" while a listing runs, then "ready".
    property string phase: "loading"
    property var windows: []

    width: 980
    height: 600
    minimumWidth: 760
    minimumHeight: 420
    title: qsTr("Fingerprint browsers")
    color: Theme.windowBackground

    function refresh() {
        root.phase = "loading"
        Controller.getBitWindowInfo()
    }
    function browserName(type) {
        return type === "bit" ? qsTr("Browser A") : qsTr("Browser B")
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
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: Theme.pageMargin
        spacing: 12

        RowLayout {
            Layout.fillWidth: true
            spacing: 8
            Text {
                text: qsTr("Fingerprint browser windows")
                font { family: Theme.fontFamily; pixelSize: 18; bold: true }
                color: Theme.text
                Layout.fillWidth: true
            }
            DTNorButton {
                objectName: "helpButton"
                text: qsTr("How to connect")
                kind: "link"
                onClicked: Controller.jumpUrl("https://kavoli.test/help/fingerprint?lang=" + Controller.getLanguageCode())
            }
            DTNorButton {
                objectName: "forgetNotesButton"
                text: qsTr("Forget configured windows")
                kind: "danger"
                enabled: root.phase === "ready"
                onClicked: {
                    Controller.deleteconfignodedata("finger")
                    root.refresh()
                }
            }
            DTNorButton {
                objectName: "refreshButton"
                text: root.phase === "loading" ? qsTr("Refreshing…") : qsTr("Refresh")
                kind: "primary"
                enabled: root.phase === "ready"
                onClicked: root.refresh()
            }
        }

        Text {
            text: qsTr("Both browsers must be running with their local interface switched on. Windows marked as configured can be given a port in Settings.")
            wrapMode: Text.WordWrap
            font { family: Theme.fontFamily; pixelSize: Theme.smallFontSize }
            color: Theme.textMuted
            Layout.fillWidth: true
        }

        Rectangle {
            Layout.fillWidth: true
            Layout.fillHeight: true
            radius: Theme.radius
            color: Theme.card
            border.color: Theme.frame

            readonly property var columns: [
                { title: qsTr("Browser"), width: 90 }, { title: qsTr("No."), width: 44 },
                { title: qsTr("Name"), width: 150 }, { title: qsTr("Group"), width: 100 },
                { title: qsTr("Remark"), width: 120 }, { title: qsTr("Port"), width: 64 },
                { title: qsTr("Line address"), width: 130 }, { title: qsTr("Country"), width: 110 },
                { title: qsTr("Configured"), width: 100 }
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
                ScrollBar.vertical: ScrollBar { Accessible.name: qsTr("Scroll the windows") }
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
                                objectName: ["typeCell", "seqCell", "nameCell", "groupCell", "remarkCell",
                                    "portCell", "ipCell", "countryCell"][index]
                                width: [90, 44, 150, 100, 120, 64, 130, 110][index]
                                text: modelData === undefined ? "" : String(modelData)
                                elide: Text.ElideRight
                                font { family: Theme.fontFamily; pixelSize: Theme.fontSize }
                                color: Theme.text
                            }
                        }
                        CheckBox {
                            objectName: "configuredBox"
                            height: 24
                            checked: w.qOperate === "1"
                            text: checked ? qsTr("Yes") : qsTr("No")
                            Accessible.name: qsTr("Configured: %1").arg(w.qName)
                            onToggled: root.setConfigured(w.qId, checked)
                        }
                    }
                }
            }

            Text {
                objectName: "stateText"
                anchors.centerIn: parent
                visible: root.phase === "loading" || root.windows.length === 0
                text: root.phase === "loading" ? qsTr("Looking for fingerprint browser windows…")
                                               : qsTr("No windows found. Start a fingerprint browser and refresh.")
                font { family: Theme.fontFamily; pixelSize: Theme.fontSize }
                color: Theme.textMuted
            }
        }
    }
}
