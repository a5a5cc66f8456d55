import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import Qt.Controller 1.0
import ".."
import "../components"
import "../Radio"

// The favourites the service keeps for the account, each with its remark.
Rectangle {
    id: page
    objectName: "favouritesPage"

    property var lines: []
    property int sortColumn: -1
    property bool sortDescending: false

    signal bindRequested(QtObject line)
    signal noticeRequested(string text, string kind)

    readonly property var columns: [
        { title: Lang.t("favourites", "address"), weight: 1.2, sortType: 22 },
        { title: Lang.t("favourites", "country"), weight: 1.0, sortType: 17 },
        { title: Lang.t("favourites", "city"), weight: 1.0, sortType: 18 },
        { title: Lang.t("favourites", "isp"), weight: 1.2, sortType: 19 },
        { title: Lang.t("favourites", "remark"), weight: 1.6 },
        { title: "", weight: 1.5 }
    ]

    function reload() { lines = Controller.getFavoiteProxyInfo() }
    function order(column) {
        var type = columns[column].sortType
        if (type === undefined)
            return
        sortDescending = sortColumn === column ? !sortDescending : false
        sortColumn = column
        Controller.get_order_ProxyServerInfo(sortDescending, type)
        reload()
    }

    radius: Theme.radius
    color: Theme.card
    border.color: Theme.frame
    clip: true
    Component.onCompleted: reload()
    onVisibleChanged: if (visible) Controller.getCollectList()

    Connections {
        target: Controller
        function onProxyClientMessage(m_type, status, message) {
            if (m_type === 18) {
                page.reload()
                if (!status)
                    page.noticeRequested(message, "error")
            }
        }
        function onQml_favorite_remark() {
            Controller.getCollectList()
            page.noticeRequested(Lang.t("favourites", "remark_saved"), "success")
        }
        function onQml_unfavorite() { page.reload() }
        function onQml_favorite() { page.reload() }
    }

    RowLayout {
        id: toolbar
        anchors { top: parent.top; left: parent.left; right: parent.right; margins: 14 }
        height: Theme.controlHeight
        spacing: 10
        Text {
            text: Lang.t("favourites", "favourites")
            color: Theme.text
            font { family: Theme.fontFamily; pixelSize: 15; bold: true }
        }
        Text {
            text: Lang.t("favourites", "x_line_s").arg(page.lines.length)
            color: Theme.textMuted
            font { family: Theme.fontFamily; pixelSize: Theme.smallFontSize }
        }
        Item { Layout.fillWidth: true }
        DTNorButton {
            objectName: "favouritesRefreshButton"
            text: Lang.t("favourites", "refresh")
            onClicked: Controller.getCollectList()
        }
    }

    TableViewlist {
        id: table
        objectName: "favouritesTable"
        anchors { top: toolbar.bottom; topMargin: 10; left: parent.left; right: parent.right; bottom: parent.bottom }
        accessibleName: Lang.t("favourites", "favourites")
        columns: page.columns
        rows: page.lines
        sortColumn: page.sortColumn
        descending: page.sortDescending
        stateText: Lang.t("favourites", "empty")
        onSortClicked: page.order(column)

        rowDelegate: RadioMainRec {
            id: row
            objectName: "favouriteRow"
            readonly property var line: modelData
            width: ListView.view ? ListView.view.width : 0
            height: table.rowHeight
            rowIndex: index
            columnWidths: table.columnWidths

            RectTextShow {
                text: row.line ? row.line.qIp : ""
                secondaryText: row.line && row.line.qOnLine === "0" ? Lang.t("favourites", "offline") : ""
            }
            RectTextShow { text: row.line ? row.line.qCountryCode : ""; secondaryText: row.line ? row.line.qCountry : "" }
            RectTextShow { text: row.line ? row.line.qCity : "" }
            RectTextShow { text: row.line ? row.line.qIsp : "" }
            RectTextShow {
                objectName: "remarkCell"
                text: row.line && row.line.qRemarks.length > 0 ? row.line.qRemarks : Lang.t("favourites", "no_remark")
                color: row.line && row.line.qRemarks.length > 0 ? Theme.text : Theme.textMuted
            }
            Item {
                height: parent.height
                Row {
                    anchors { right: parent.right; verticalCenter: parent.verticalCenter }
                    spacing: 6
                    DTNorButton {
                        objectName: "remarkButton"
                        compact: true
                        text: Lang.t("favourites", "remark")
                        Accessible.name: row.line ? Lang.t("favourites", "edit_remark_x").arg(row.line.qIp) : text
                        onClicked: remarkForm.edit(row.line.qIp, row.line.qRemarks)
                    }
                    DTNorButton {
                        objectName: "unfavouriteButton"
                        compact: true
                        kind: "danger"
                        text: "\u2605"
                        Accessible.name: row.line ? Lang.t("favourites", "remove_x_from_favourites").arg(row.line.qIp) : ""
                        onClicked: {
                            var ip = row.line.qIp
                            Controller.deleteFavoriteListLine(ip)
                            page.reload()
                            Controller.setCollectIp(ip, "0")
                        }
                    }
                    DTNorButton {
                        objectName: "favouriteBindButton"
                        compact: true
                        kind: "primary"
                        text: Lang.t("favourites", "bind")
                        Accessible.name: row.line ? Lang.t("favourites", "bind_favourite_x").arg(row.line.qIp) : text
                        onClicked: page.bindRequested(row.line)
                    }
                }
            }
        }
    }

    Remark_Information { id: remarkForm }
}
