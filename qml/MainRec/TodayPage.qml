import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import Qt.Controller 1.0
import Qt.Clipboard 1.0
import ".."
import "../components"
import "../Radio"

// The lines bound in the last day, newest first: which are still valid, offline or favourited; bind one
// again, favourite it, or pick several and delete them.
Rectangle {
    id: page
    objectName: "todayPage"

    // Positions into the lines of the day: the lines themselves are fetched a page at a time, so that
    // thousands of them never become script objects at once.
    property var lines: []
    property string selection: ""
    property int sortColumn: -1
    property bool sortDescending: false

    signal bindRequested(QtObject line)
    signal noticeRequested(string text, string kind)

    readonly property var columns: [
        { title: "", weight: 0.35 },
        { title: Lang.t("today", "address"), weight: 1.2, sortType: 5 },
        { title: Lang.t("today", "country"), weight: 1.0, sortType: 7 },
        { title: Lang.t("today", "city"), weight: 1.0, sortType: 8 },
        { title: Lang.t("today", "isp"), weight: 1.2, sortType: 10 },
        { title: Lang.t("today", "bound"), weight: 0.9, sortType: 11 },
        { title: Lang.t("today", "state"), weight: 1.0, sortType: 15 },
        { title: "", weight: 1.2 }
    ]

    // Positions stay positions while the count holds: only the lines behind them are read again.
    function reload() {
        var count = Controller.getTodayLineCount()
        if (count === lines.length) {
            table.refreshRows()
        } else {
            var positions = new Array(count)
            for (var i = 0; i < count; ++i)
                positions[i] = i
            lines = positions
        }
        selection = Controller.getBatchIP()
    }
    // Answers often come in pairs (a list and its order): read the lines once per turn of the event loop.
    function reloadSoon() { Qt.callLater(reload) }
    function order(column) {
        var type = columns[column].sortType
        if (type === undefined)
            return
        sortDescending = sortColumn === column ? !sortDescending : false
        sortColumn = column
        Controller.get_order_ProxyServerInfo(sortDescending, type)
        reload()
    }
    // Every address, one a line, for pasting into another program; the whole list is read only on demand.
    function copyAddresses() {
        var all = Controller.getTodayProxyServerInfo()
        clipboard.setText(all.map(function (line) { return line.qIp }).join("\n"))
        noticeRequested(Lang.t("today", "copied_x").arg(all.length), "success")
    }
    function selected(ip) { return selection.split(",").indexOf(ip) >= 0 }
    function toggle(ip) {
        if (selected(ip))
            Controller.removeBatchIP(ip)
        else
            Controller.addBatchIP(ip)
        selection = Controller.getBatchIP()
    }
    function boundAgo(line) {
        var seconds = Math.max(0, Math.floor(Date.now() / 1000) - line.qBindTime)
        if (seconds < 3600)
            return Lang.t("today", "x_min_ago").arg(Math.floor(seconds / 60))
        return Lang.t("today", "x_h_ago").arg(Math.floor(seconds / 3600))
    }

    radius: Theme.radius
    color: Theme.card
    border.color: Theme.frame
    clip: true
    Component.onCompleted: reload()
    onVisibleChanged: if (visible) Controller.getTodayList()

    Connections {
        target: Controller
        function onProxyClientMessage(m_type, status, message) {
            if (m_type === 0 || m_type === 18)
                page.reloadSoon()
            else if (m_type === 17 && !status) {
                // The favourites shown ahead of the answer go back to the service's.
                Controller.getCollectList()
                if (message.length > 0)
                    page.noticeRequested(message, "error")
            }
        }
        function onQml_batch_delete_ips() {
            page.reloadSoon()
            page.noticeRequested(Lang.t("today", "lines_deleted"), "success")
        }
        function onQml_favorite() { page.reloadSoon() }
        function onQml_unfavorite() { page.reloadSoon() }
    }

    RowLayout {
        id: toolbar
        anchors { top: parent.top; left: parent.left; right: parent.right; margins: 14 }
        height: Theme.controlHeight
        spacing: 10
        Text {
            text: Lang.t("today", "lines_day")
            color: Theme.text
            font { family: Theme.fontFamily; pixelSize: 15; bold: true }
        }
        Text {
            objectName: "todaySummary"
            // Gives way to the buttons where a language needs more room.
            Layout.fillWidth: true
            Layout.minimumWidth: 40
            elide: Text.ElideRight
            text: Lang.t("today", "x_line_s_kept").arg(page.lines.length)
            color: Theme.textMuted
            font { family: Theme.fontFamily; pixelSize: Theme.smallFontSize }
        }
        DTNorButton {
            objectName: "todayRefreshButton"
            text: Lang.t("today", "refresh")
            onClicked: Controller.getTodayList()
        }
        DTNorButton {
            objectName: "copyAddressesButton"
            text: Lang.t("today", "copy_all")
            enabled: page.lines.length > 0
            Accessible.name: Lang.t("today", "copy_all_name")
            onClicked: page.copyAddresses()
        }
        DTNorButton {
            objectName: "selectAllButton"
            text: Lang.t("today", "select_all")
            enabled: page.lines.length > 0
            onClicked: { Controller.selectAllIp(); page.selection = Controller.getBatchIP() }
        }
        DTNorButton {
            objectName: "deleteSelectedButton"
            text: page.selection.length > 0 ? Lang.t("today", "delete_x").arg(page.selection.split(",").length)
                                            : Lang.t("today", "delete")
            kind: "danger"
            enabled: page.selection.length > 0
            Accessible.name: Lang.t("today", "delete_selected_lines_day")
            onClicked: if (!Controller.checkTodayListEmptyMessage()) deleteForm.open()
        }
    }

    TableViewlist {
        id: table
        objectName: "todayTable"
        anchors { top: toolbar.bottom; topMargin: 10; left: parent.left; right: parent.right; bottom: parent.bottom }
        accessibleName: Lang.t("today", "lines_day")
        columns: page.columns
        rows: page.lines
        sortColumn: page.sortColumn
        descending: page.sortDescending
        stateText: Lang.t("today", "empty")
        rowsReadInPlace: true
        onSortClicked: page.order(column)

        rowDelegate: RadioMainRec {
            id: row
            objectName: "todayRow"
            readonly property var line: {
                table.revision // read again when the lines behind the positions change
                return Controller.getTodayLine(modelData)
            }
            readonly property bool valid: line ? line.qExpired === 1 : false
            readonly property bool offline: line ? line.qOnLine === "0" : false
            readonly property bool favourite: line ? line.qPrice === "1" : false
            width: ListView.view ? ListView.view.width : 0
            height: table.rowHeight
            rowIndex: index
            columnWidths: table.columnWidths
            selected: line ? page.selected(line.qIp) : false

            Loader {
                height: parent.height
                asynchronous: true
                sourceComponent: Item {
                    CheckBox {
                        objectName: "todayCheck"
                        anchors.centerIn: parent
                        checked: row.selected
                        Accessible.name: row.line ? Lang.t("today", "select_x").arg(row.line.qIp) : ""
                        onClicked: page.toggle(row.line.qIp)
                    }
                }
            }
            RectTextShow {
                text: row.line ? row.line.qIp : ""
                secondaryText: row.line && row.line.qBindPort > 0 ? Lang.t("today", "port_x").arg(row.line.qBindPort) : ""
                bold: row.line ? row.line.qBindPort > 0 : false
            }
            RectTextShow { text: row.line ? row.line.qCountryCode : ""; secondaryText: row.line ? row.line.qCountry : "" }
            RectTextShow { text: row.line ? row.line.qCity : "" }
            RectTextShow { text: row.line ? row.line.qIsp : "" }
            RectTextShow { text: row.line ? page.boundAgo(row.line) : "" }
            Item {
                height: parent.height
                Row {
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 4
                    Rectangle {
                        objectName: "validityBadge"
                        width: validityText.implicitWidth + 12; height: 20; radius: 10
                        color: row.offline ? Theme.dangerSoft : row.valid ? Theme.successSoft : "#FFF4E0"
                        Accessible.role: Accessible.StaticText
                        Accessible.name: validityText.text
                        Text {
                            id: validityText
                            anchors.centerIn: parent
                            text: row.offline ? Lang.t("today", "offline") : row.valid ? Lang.t("today", "valid") : Lang.t("today", "expired")
                            color: row.offline ? Theme.danger : row.valid ? "#1F8A57" : "#A86A00"
                            font { family: Theme.fontFamily; pixelSize: 11; bold: true }
                        }
                    }
                }
            }
            Loader {
                height: parent.height
                asynchronous: true
                sourceComponent: Item {
                    Row {
                        anchors { right: parent.right; verticalCenter: parent.verticalCenter }
                        spacing: 6
                        DTNorButton {
                            objectName: "favouriteButton"
                            compact: true
                            kind: "link"
                            text: row.favourite ? "\u2605" : "\u2606"
                            Accessible.name: row.line ? (row.favourite ? Lang.t("today", "remove_x_from_favourites")
                                                                       : Lang.t("today", "add_x_favourites")).arg(row.line.qIp) : ""
                            // Shown at once; a refusal of the service reloads its list (onProxyClientMessage).
                            onClicked: {
                                var ip = row.line.qIp
                                var wasFavourite = row.favourite
                                if (wasFavourite)
                                    Controller.deleteFavoriteListLine(ip)
                                else
                                    Controller.addLineToFavoriteList(ip)
                                Controller.setCollectIp(ip, wasFavourite ? "0" : "1")
                            }
                        }
                        DTNorButton {
                            objectName: "todayBindButton"
                            compact: true
                            kind: "primary"
                            text: Lang.t("today", "bind")
                            enabled: !row.offline
                            Accessible.name: row.line ? Lang.t("today", "bind_line_day_x").arg(row.line.qIp) : text
                            onClicked: page.bindRequested(row.line)
                        }
                    }
                }
            }
        }
    }

    Delete_IP_Form { id: deleteForm }
    Clipboard { id: clipboard }
}
