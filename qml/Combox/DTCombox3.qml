import QtQuick 2.15
import QtQuick.Controls 2.15
import Qt.Controller 1.0
import "../components"
import "../Radio"

// A plain drop-down in the client's look. Entries are texts, or objects whose `textRole` member is shown.
// With `propertyKey` set the service may rename an entry: Controller.getProperty(propertyKey, entry) answers
// the text to show, or nothing to keep the entry's own text.
ComboBox {
    id: control

    property string propertyKey: ""
    // The open list may be wider than the closed box, for entries with more to show.
    property real popupWidth: width

    function shownText(raw) {
        if (propertyKey.length === 0 || raw.length === 0)
            return raw
        var renamed = Controller.getProperty(propertyKey, raw)
        return renamed.length > 0 ? renamed : raw
    }

    implicitHeight: Theme.controlHeight
    implicitWidth: 180
    hoverEnabled: true
    focusPolicy: Qt.StrongFocus
    font { family: Theme.fontFamily; pixelSize: Theme.fontSize }
    displayText: shownText(currentText)

    contentItem: Text {
        leftPadding: 12
        rightPadding: control.indicator.width + 8
        text: control.displayText
        font: control.font
        color: control.enabled ? Theme.text : Theme.textMuted
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
    }

    // A chevron pointing down, or up while the list is open.
    indicator: Item {
        x: control.width - width - 10
        y: (control.height - height) / 2
        width: 12
        height: 8
        rotation: control.popup.visible ? 180 : 0
        Repeater {
            model: [45, -45]
            Rectangle {
                x: index === 0 ? 0.5 : 4.5
                y: 3
                width: 7
                height: 1.8
                radius: 1
                rotation: modelData
                antialiasing: true
                color: control.enabled ? Theme.textMuted : Theme.frame
            }
        }
    }

    background: Rectangle {
        radius: Theme.controlRadius
        color: control.enabled ? (control.hovered ? Theme.rowAlternate : Theme.card) : "#F4F5F8"
        border.width: control.visualFocus || control.popup.visible ? 2 : 1
        border.color: control.visualFocus || control.popup.visible ? Theme.accent : Theme.frame
    }

    delegate: ItemDelegate {
        id: entry
        width: control.popup.width - control.popup.leftPadding - control.popup.rightPadding
        height: 32
        text: control.shownText(control.textAt(index))
        highlighted: control.highlightedIndex === index
        hoverEnabled: true
        Accessible.name: text
        contentItem: Text {
            leftPadding: 4
            text: entry.text
            font: control.font
            color: control.currentIndex === index ? Theme.accent : Theme.text
            verticalAlignment: Text.AlignVCenter
            elide: Text.ElideRight
        }
        background: Rectangle {
            radius: 6
            color: entry.highlighted || entry.hovered ? Theme.accentSoft : "transparent"
        }
    }

    popup: Popup {
        y: control.height + 4
        width: control.popupWidth
        implicitHeight: Math.min(contentItem.implicitHeight, 280) + topPadding + bottomPadding
        padding: 4
        contentItem: ListView {
            clip: true
            implicitHeight: contentHeight
            model: control.popup.visible ? control.delegateModel : null
            currentIndex: control.highlightedIndex
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrolbarViewVertical { Accessible.name: control.Accessible.name }
        }
        background: Rectangle {
            radius: Theme.controlRadius
            color: Theme.card
            border.color: Theme.frame
        }
    }
}
