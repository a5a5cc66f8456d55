import QtQuick 2.15
import QtQuick.Controls 2.15
import "components"
import "Radio"
import "Config"

// A table: a header with sortable columns, the rows of the current page and a pager. It shows as many rows
// per page as fit, so a page never scrolls. Rows come from `rows` (any array); `rowDelegate` draws one from
// `modelData` and `index` (its place on the page), `rowHeight` high. Without rows it shows `stateText` in place of them,
// with a spinner while `busy` and in red when `stateIsError`.
Item {
    id: table

    property string accessibleName
    // [{ title, weight, sortType }], see RadioListheader.
    property var columns: []
    property var rows: []
    property Component rowDelegate
    property int sortColumn: -1
    property bool descending: false
    property bool busy: false
    property string stateText
    property bool stateIsError: false
    property int currentPage: 0

    readonly property int rowHeight: Theme.rowHeight
    readonly property int pageSize: Math.max(1, Math.floor(list.height / rowHeight))
    readonly property int pageCount: Math.max(1, Math.ceil(rows.length / pageSize))
    readonly property var pageRows: rows.slice(currentPage * pageSize, (currentPage + 1) * pageSize)
    readonly property var columnWidths: {
        var total = 0
        for (var i = 0; i < columns.length; ++i)
            total += columns[i].weight
        var usable = width - 24
        return columns.map(function (column) { return total > 0 ? Math.floor(usable * column.weight / total) : 0 })
    }
    readonly property alias view: list

    signal sortClicked(int column)

    // Rows that read their values again whenever `revision` changes may stay when the page holds the same
    // entries as before: making a page of rows anew costs a frame or more, re-reading them a fraction of it.
    property bool rowsReadInPlace: false
    property int revision: 0

    // The rows' values changed behind the same entries: the rows read them again (or are made anew).
    function refreshRows() {
        if (rowsReadInPlace)
            ++revision
        else
            remakeRows()
    }
    function remakeRows() {
        list.model = []
        list.model = pageRows
    }
    function samePageEntries() {
        var shown = list.model
        if (!Array.isArray(shown) || shown.length !== pageRows.length)
            return false
        for (var i = 0; i < shown.length; ++i) {
            if (shown[i] !== pageRows[i])
                return false
        }
        return true
    }

    onPageCountChanged: if (currentPage >= pageCount) currentPage = pageCount - 1
    // A re-read list may hold the same objects as before, which a view takes for "nothing changed"; rows
    // show values without change signals (a port's line), so a re-read makes the rows anew unless they read
    // their values again themselves.
    onPageRowsChanged: {
        if (rowsReadInPlace && samePageEntries())
            ++revision
        else
            remakeRows()
    }
    Component.onCompleted: list.model = pageRows

    RadioListheader {
        id: header
        objectName: "tableHeader"
        anchors { top: parent.top; left: parent.left; right: parent.right }
        columns: table.columns
        columnWidths: table.columnWidths
        sortColumn: table.sortColumn
        descending: table.descending
        onSortClicked: table.sortClicked(column)
    }

    ListView {
        id: list
        objectName: "tableRows"
        anchors { top: header.bottom; left: parent.left; right: parent.right; bottom: footer.top }
        clip: true
        interactive: false
        Accessible.role: Accessible.Table
        Accessible.name: table.accessibleName
        delegate: table.rowDelegate
    }

    Column {
        objectName: "tableState"
        visible: table.rows.length === 0 && (table.stateText.length > 0 || table.busy)
        anchors { centerIn: list; verticalCenterOffset: -10 }
        width: Math.min(list.width - 48, 420)
        spacing: 10
        BusyIndicator {
            visible: table.busy
            running: table.busy
            width: 32
            height: 32
            anchors.horizontalCenter: parent.horizontalCenter
        }
        Text {
            objectName: "tableStateText"
            width: parent.width
            text: table.stateText
            wrapMode: Text.WordWrap
            horizontalAlignment: Text.AlignHCenter
            color: table.stateIsError ? Theme.danger : Theme.textMuted
            font { family: Theme.fontFamily; pixelSize: Theme.fontSize }
        }
    }

    Item {
        id: footer
        anchors { left: parent.left; right: parent.right; bottom: parent.bottom }
        height: table.rows.length > 0 ? 48 : 0
        visible: height > 0
        Rectangle {
            anchors { left: parent.left; right: parent.right; top: parent.top }
            height: 1
            color: "#EDF0F5"
        }
        Text {
            anchors { left: parent.left; leftMargin: 14; verticalCenter: parent.verticalCenter }
            text: table.rows.length === 0 ? "" : Lang.t("controls", "range_of")
                                                 .arg(table.currentPage * table.pageSize + 1)
                                                 .arg(Math.min((table.currentPage + 1) * table.pageSize, table.rows.length))
                                                 .arg(table.rows.length)
            color: Theme.textMuted
            font { family: Theme.fontFamily; pixelSize: Theme.smallFontSize }
        }
        Pagination {
            objectName: "pagination"
            visible: table.pageCount > 1
            anchors { right: parent.right; rightMargin: 12; verticalCenter: parent.verticalCenter }
            pageCount: table.pageCount
            currentPage: table.currentPage
            onPageRequested: table.currentPage = page
        }
    }
}
