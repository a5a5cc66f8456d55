import QtQuick 2.15
import QtQuick.Controls 2.15
import "../components"

// A choice row of a list that may carry a "Recommended" badge: a radio mark, the text with an optional
// quieter detail under it, and the badge at the right. Works as a drop-down's entry and in a ButtonGroup.
ItemDelegate {
    id: row

    property string detail: ""
    property bool recommended: false
    // Shown as chosen (the drop-down's current entry, or the checked button of a group).
    property bool chosen: checked

    hoverEnabled: true
    implicitHeight: detail.length > 0 ? 48 : 34
    leftPadding: 10
    rightPadding: 10
    font { family: Theme.fontFamily; pixelSize: Theme.fontSize }
    Accessible.name: recommended ? text + ", " + Lang.t("choice", "recommended") : text

    contentItem: Item {
        implicitHeight: texts.implicitHeight
        implicitWidth: mark.width + 10 + texts.implicitWidth + (badge.visible ? badge.width + 10 : 0)

        Rectangle {
            id: mark
            anchors.verticalCenter: parent.verticalCenter
            width: 16
            height: 16
            radius: 8
            color: Theme.card
            border.width: row.chosen ? 2 : 1
            border.color: row.chosen || row.hovered ? Theme.accent : "#B5BCCA"
            Rectangle {
                anchors.centerIn: parent
                width: 6
                height: 6
                radius: 3
                visible: row.chosen
                color: Theme.accent
            }
        }
        Column {
            id: texts
            anchors { left: mark.right; leftMargin: 10; right: badge.visible ? badge.left : parent.right;
                      rightMargin: 8; verticalCenter: parent.verticalCenter }
            spacing: 1
            Text {
                width: parent.width
                text: row.text
                font: row.font
                color: row.chosen ? Theme.accent : Theme.text
                elide: Text.ElideRight
            }
            Text {
                width: parent.width
                visible: row.detail.length > 0
                text: row.detail
                font { family: Theme.fontFamily; pixelSize: Theme.smallFontSize }
                color: Theme.textMuted
                elide: Text.ElideRight
            }
        }
        Rectangle {
            id: badge
            objectName: "recommendedBadge"
            anchors { right: parent.right; verticalCenter: parent.verticalCenter }
            visible: row.recommended
            width: badgeText.implicitWidth + 14
            height: 20
            radius: 10
            color: Theme.successSoft
            Text {
                id: badgeText
                anchors.centerIn: parent
                text: Lang.t("choice", "recommended")
                color: Theme.success
                font { family: Theme.fontFamily; pixelSize: 11; bold: true }
            }
        }
    }

    background: Rectangle {
        radius: 6
        color: row.highlighted || row.hovered ? Theme.accentSoft : "transparent"
    }
}
