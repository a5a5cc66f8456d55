import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import Qt.Controller 1.0
import ".."
import "../components"
import "../Radio"

// Static lines: the packages' balances, the lines the account has taken (how long each has left, bind,
// details) and the lines on offer to take.
Rectangle {
    id: page
    objectName: "staticPage"

    property var taken: []
    property var offered: []
    property var balances: []

    signal bindRequested(QtObject line)
    signal noticeRequested(string text, string kind)
    // The port a newly taken line is meant for.
    property int takePort: 0

    readonly property var takenColumns: [
        { title: Lang.t("static_lines", "address"), weight: 1.2 },
        { title: Lang.t("static_lines", "country"), weight: 1.0 },
        { title: Lang.t("static_lines", "city"), weight: 1.0 },
        { title: Lang.t("static_lines", "isp"), weight: 1.1 },
        { title: Lang.t("static_lines", "time_left"), weight: 1.0 },
        { title: "", weight: 1.4 }
    ]
    readonly property var offeredColumns: [
        { title: Lang.t("static_lines", "address"), weight: 1.2 },
        { title: Lang.t("static_lines", "country"), weight: 1.0, sortType: 25 },
        { title: Lang.t("static_lines", "city"), weight: 1.0 },
        { title: Lang.t("static_lines", "isp"), weight: 1.1 },
        { title: Lang.t("static_lines", "price"), weight: 0.8 },
        { title: "", weight: 0.8 }
    ]

    function reload() {
        taken = Controller.getLongUsedStaticInfo()
        offered = Controller.getLongStaticInfo()
        balances = Controller.getAllStaticBalanceInfo().concat(Controller.getUsStaticBalanceInfo())
    }
    function refresh() {
        Controller.getStaticLineList("", "ALL")
        Controller.putStaticUsed()
        Controller.getStaticLineInfo()
        Controller.getStaticBalance()
    }
    function take(line, port) {
        takePort = port
        Controller.putStaticLineList(line.qCountryCode, line.qIp, port, "1")
    }

    radius: Theme.radius
    color: Theme.card
    border.color: Theme.frame
    clip: true
    Component.onCompleted: reload()
    onVisibleChanged: if (visible) refresh()

    Connections {
        target: Controller
        function onQml_long_staic_status(m_type, status, message) {
            if (m_type === 1) {
                page.noticeRequested(status ? Lang.t("static_lines", "static_line_taken") : message, status ? "success" : "error")
                if (status) {
                    Controller.putStaticUsed()
                    Controller.getStaticBalance()
                }
            } else if (m_type === 3) {
                page.noticeRequested(message, "error")
            }
            page.reload()
        }
        function onQml_static_balance() { page.reload() }
        function onQml_longIpOperationState(state, msg) {
            page.noticeRequested(msg, state === "0" ? "success" : "error")
            Controller.getStaticBalance()
        }
        function onProxyClientMessage(m_type, status, message) {
            if (m_type === 21)
                page.noticeRequested(message, "success")
        }
    }

    RowLayout {
        id: toolbar
        anchors { top: parent.top; left: parent.left; right: parent.right; margins: 14 }
        height: Theme.controlHeight
        spacing: 10
        Text {
            text: Lang.t("static_lines", "static_lines")
            color: Theme.text
            font { family: Theme.fontFamily; pixelSize: 15; bold: true }
        }
        Repeater {
            model: page.balances
            delegate: Rectangle {
                objectName: "balanceChip"
                implicitHeight: 24
                implicitWidth: chipText.implicitWidth + 16
                Layout.minimumWidth: 40
                radius: 12
                color: Theme.accentSoft
                Accessible.role: Accessible.StaticText
                Accessible.name: chipText.text
                Text {
                    id: chipText
                    anchors.centerIn: parent
                    width: Math.min(implicitWidth, parent.width - 16)
                    elide: Text.ElideRight
                    text: Lang.t("static_lines", "x_y_left").arg(modelData.qPakName).arg(modelData.qBalance)
                    color: Theme.accentDark
                    font { family: Theme.fontFamily; pixelSize: Theme.smallFontSize; bold: true }
                }
            }
        }
        Item { Layout.fillWidth: true }
        DTNorButton {
            objectName: "staticRefreshButton"
            text: Lang.t("static_lines", "refresh")
            onClicked: page.refresh()
        }
    }

    Text {
        id: takenTitle
        anchors { top: toolbar.bottom; topMargin: 8; left: parent.left; leftMargin: 16 }
        text: Lang.t("static_lines", "your_static_lines")
        color: Theme.textMuted
        font { family: Theme.fontFamily; pixelSize: Theme.smallFontSize; bold: true }
    }
    TableViewlist {
        id: takenTable
        objectName: "takenTable"
        anchors { top: takenTitle.bottom; topMargin: 4; left: parent.left; right: parent.right }
        height: (parent.height - toolbar.height - 70) / 2
        accessibleName: Lang.t("static_lines", "your_static_lines")
        columns: page.takenColumns
        rows: page.taken
        stateText: Lang.t("static_lines", "empty_taken")

        rowDelegate: RadioMainRec {
            id: takenRow
            objectName: "takenRow"
            readonly property var line: modelData
            readonly property bool ended: line ? line.qExpired === 1 : false
            width: ListView.view ? ListView.view.width : 0
            height: takenTable.rowHeight
            rowIndex: index
            columnWidths: takenTable.columnWidths

            RectTextShow { text: takenRow.line ? takenRow.line.qIp : "" }
            RectTextShow { text: takenRow.line ? takenRow.line.qCountryCode : ""; secondaryText: takenRow.line ? takenRow.line.qCountry : "" }
            RectTextShow { text: takenRow.line ? takenRow.line.qCity : "" }
            RectTextShow { text: takenRow.line ? takenRow.line.qIsp : "" }
            RectTextShow {
                objectName: "timeLeftCell"
                text: takenRow.line ? Lang.timeLeft(Controller.staticSecondsLeft(takenRow.line)) : ""
                secondaryText: takenRow.line ? Lang.t("static_lines", "until_x").arg(takenRow.line.qZip) : ""
                color: takenRow.ended ? Theme.danger : Theme.text
                bold: true
            }
            Item {
                height: parent.height
                Row {
                    anchors { right: parent.right; verticalCenter: parent.verticalCenter }
                    spacing: 6
                    DTNorButton {
                        objectName: "staticDetailsButton"
                        compact: true
                        text: Lang.t("static_lines", "details")
                        Accessible.name: takenRow.line ? Lang.t("static_lines", "details_static_line_x").arg(takenRow.line.qIp) : text
                        onClicked: detailsForm.show(takenRow.line)
                    }
                    DTNorButton {
                        objectName: "staticBindButton"
                        compact: true
                        kind: "primary"
                        text: Lang.t("static_lines", "bind")
                        enabled: !takenRow.ended
                        Accessible.name: takenRow.line ? Lang.t("static_lines", "bind_static_line_x").arg(takenRow.line.qIp) : text
                        onClicked: page.bindRequested(takenRow.line)
                    }
                }
            }
        }
    }

    Text {
        id: offeredTitle
        anchors { top: takenTable.bottom; topMargin: 8; left: parent.left; leftMargin: 16 }
        text: Lang.t("static_lines", "available_take")
        color: Theme.textMuted
        font { family: Theme.fontFamily; pixelSize: Theme.smallFontSize; bold: true }
    }
    TableViewlist {
        id: offeredTable
        objectName: "offeredTable"
        anchors { top: offeredTitle.bottom; topMargin: 4; left: parent.left; right: parent.right; bottom: parent.bottom }
        accessibleName: Lang.t("static_lines", "static_lines_available")
        columns: page.offeredColumns
        rows: page.offered
        stateText: Lang.t("static_lines", "empty_offered")
        onSortClicked: {
            var type = page.offeredColumns[column].sortType
            if (type !== undefined) {
                Controller.get_order_ProxyServerInfo(false, type)
                page.reload()
            }
        }

        rowDelegate: RadioMainRec {
            id: offeredRow
            objectName: "offeredRow"
            readonly property var line: modelData
            width: ListView.view ? ListView.view.width : 0
            height: offeredTable.rowHeight
            rowIndex: index
            columnWidths: offeredTable.columnWidths

            RectTextShow { text: offeredRow.line ? offeredRow.line.qHideIp : "" }
            RectTextShow { text: offeredRow.line ? offeredRow.line.qCountryCode : ""; secondaryText: offeredRow.line ? offeredRow.line.qCountry : "" }
            RectTextShow { text: offeredRow.line ? offeredRow.line.qCity : "" }
            RectTextShow { text: offeredRow.line ? offeredRow.line.qIsp : "" }
            RectTextShow { text: offeredRow.line ? offeredRow.line.qUnit : "" }
            Item {
                height: parent.height
                DTNorButton {
                    objectName: "takeButton"
                    anchors { right: parent.right; verticalCenter: parent.verticalCenter }
                    compact: true
                    kind: "primary"
                    text: Lang.t("static_lines", "take")
                    Accessible.name: offeredRow.line ? Lang.t("static_lines", "take_static_line_x").arg(offeredRow.line.qHideIp) : text
                    onClicked: page.take(offeredRow.line, 0)
                }
            }
        }
    }

    DetailsForm { id: detailsForm }
}
