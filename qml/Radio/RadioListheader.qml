import QtQuick 2.15
import "../components"

// The header of a table: one title per column. A column with a `sortType` can be clicked to order the
// table by it; a second click reverses the order. The arrow shows the current order.
Rectangle {
    id: header

    // [{ title, weight, sortType }]; sortType is left out for columns that cannot be ordered.
    property var columns: []
    property var columnWidths: []
    property int sortColumn: -1
    property bool descending: false

    signal sortClicked(int column)

    height: 36
    color: "#F6F8FB"

    function sortable(index) { return columns[index] !== undefined && columns[index].sortType !== undefined }

    Row {
        anchors { fill: parent; leftMargin: 12; rightMargin: 12 }
        Repeater {
            model: header.columns
            delegate: Item {
                id: cell
                objectName: "headerCell"
                readonly property bool canSort: header.sortable(index)
                readonly property bool active: header.sortColumn === index
                width: index < header.columnWidths.length ? header.columnWidths[index] : 0
                height: header.height

                Accessible.role: Accessible.ColumnHeader
                Accessible.name: modelData.title.length > 0 ? modelData.title : Lang.t("controls", "actions")
                Accessible.description: !canSort ? "" : !active ? Lang.t("controls", "order_hint")
                                                  : header.descending ? Lang.t("controls", "ordered_descending")
                                                                      : Lang.t("controls", "ordered_ascending")
                Accessible.onPressAction: if (canSort) header.sortClicked(index)

                Row {
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 4
                    Text {
                        id: title
                        text: modelData.title
                        width: Math.min(implicitWidth, cell.width - (cell.canSort ? 16 : 8))
                        elide: Text.ElideRight
                        color: cell.active ? Theme.accent : Theme.textMuted
                        font { family: Theme.fontFamily; pixelSize: Theme.smallFontSize; bold: true }
                    }
                    // Up or down arrow for the ordered column, a quiet double arrow for the others.
                    Text {
                        visible: cell.canSort
                        text: !cell.active ? "\u2195" : header.descending ? "\u2193" : "\u2191"
                        color: cell.active ? Theme.accent : "#B5BCCA"
                        font { family: Theme.fontFamily; pixelSize: Theme.smallFontSize; bold: true }
                    }
                }
                MouseArea {
                    anchors.fill: parent
                    visible: cell.canSort
                    hoverEnabled: true
                    cursorShape: Qt.PointingHandCursor
                    onClicked: header.sortClicked(index)
                }
            }
        }
    }

    Rectangle {
        anchors { left: parent.left; right: parent.right; bottom: parent.bottom }
        height: 1
        color: Theme.frame
    }
}
