import QtQuick 2.15
import "../components"

// One row of a table. Its children are the cells, left to right; each takes the width of its column.
Rectangle {
    id: row

    property var columnWidths: []
    property int rowIndex: 0
    property bool selected: false
    default property alias cells: cellRow.data

    height: Theme.rowHeight
    color: selected ? Theme.accentSoft : hover.hovered ? Theme.hover : rowIndex % 2 ? Theme.rowAlternate : Theme.card

    function layoutCells() {
        for (var i = 0; i < cellRow.children.length; ++i)
            cellRow.children[i].width = i < columnWidths.length ? columnWidths[i] : 0
    }
    onColumnWidthsChanged: layoutCells()
    Component.onCompleted: layoutCells()

    HoverHandler { id: hover }

    Row {
        id: cellRow
        anchors { fill: parent; leftMargin: 12; rightMargin: 12 }
        onChildrenChanged: row.layoutCells()
    }

    Rectangle {
        anchors { left: parent.left; right: parent.right; bottom: parent.bottom }
        height: 1
        color: "#EDF0F5"
    }
}
