import QtQuick 2.15
import QtQuick.Controls 2.15
import ".."
import "../components"

// A searchable drop-down: what is typed is handed to `search`, whose answer is offered below the field.
// `search(key)` returns texts, or entries {text, value, icon}. `value` is what the user chose, or what
// they typed when they chose nothing; empty means "any".
Item {
    id: root

    property string label
    property alias placeholderText: field.placeholderText
    property alias text: field.text
    property string value
    property var search: function (key) { return [] }
    // A whole country's cities can run to thousands; the list shows the first ones, typing narrows it.
    property int maxSuggestions: 100
    property var suggestions: []
    readonly property alias popupOpen: popup.visible
    readonly property alias input: field

    signal picked(string value)
    signal edited()

    implicitWidth: 180
    implicitHeight: Theme.controlHeight

    function entryText(entry) { return typeof entry === "string" ? entry : entry.text }
    function entryValue(entry) { return typeof entry === "string" ? entry : entry.value }
    function entryIcon(entry) { return typeof entry === "string" ? "" : (entry.icon || "") }

    function refresh() {
        var found = root.search(field.text.trim())
        suggestions = found ? found.slice(0, maxSuggestions) : []
        list.currentIndex = -1
    }

    // The catalogue behind the list was replaced: show the new answer.
    function refreshIfOpen() {
        if (popup.visible)
            refresh()
    }

    function openSuggestions() {
        refresh()
        popup.open()
    }

    function choose(index) {
        var entry = suggestions[index]
        if (entry === undefined)
            return
        field.text = entryText(entry)
        value = entryValue(entry)
        popup.close()
        picked(value)
    }

    // Puts back a choice made earlier (its shown text and its value), without offering suggestions.
    function restore(shownText, chosenValue) {
        field.text = shownText
        value = chosenValue
        suggestions = []
    }

    // Sets the choice from outside, e.g. to empty when a wider criterion changed.
    function reset() {
        field.text = ""
        value = ""
        suggestions = []
        popup.close()
    }

    DTLineEdit {
        id: field
        objectName: "pickerInput"
        anchors.fill: parent
        Accessible.name: root.label
        onTextEdited: {
            root.value = text.trim()
            root.openSuggestions()
            root.edited()
        }
        onCleared: {
            root.value = ""
            root.edited()
            root.picked("")
        }
        onActiveFocusChanged: {
            if (activeFocus && !popup.visible)
                root.openSuggestions()
        }
        onPressed: {
            if (!popup.visible)
                root.openSuggestions()
        }
        Keys.onDownPressed: {
            if (!popup.visible)
                root.openSuggestions()
            list.currentIndex = Math.min(list.currentIndex + 1, list.count - 1)
        }
        Keys.onUpPressed: list.currentIndex = Math.max(list.currentIndex - 1, 0)
        Keys.onEscapePressed: popup.close()
        onAccepted: {
            if (popup.visible && list.currentIndex >= 0)
                root.choose(list.currentIndex)
            else
                popup.close()
        }
    }

    Popup {
        id: popup
        objectName: "suggestionPopup"
        y: root.height + 4
        width: Math.max(root.width, 200)
        height: Math.min(list.contentHeight, 264) + topPadding + bottomPadding + (noMatches.visible ? 36 : 0)
        padding: 4
        closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutsideParent

        background: Rectangle {
            radius: Theme.controlRadius
            color: Theme.card
            border.color: Theme.frame
        }

        Text {
            id: noMatches
            visible: list.count === 0
            anchors.centerIn: parent
            text: Lang.t("controls", "no_matches")
            color: Theme.textMuted
            font { family: Theme.fontFamily; pixelSize: Theme.fontSize }
        }

        ListView {
            id: list
            objectName: "suggestionList"
            anchors.fill: parent
            clip: true
            model: root.suggestions
            boundsBehavior: Flickable.StopAtBounds
            currentIndex: -1
            Accessible.role: Accessible.List
            Accessible.name: Lang.t("controls", "suggestions").arg(root.label)
            ScrollIndicator.vertical: ScrollIndicator {}

            delegate: ItemDelegate {
                id: entry
                objectName: "suggestion"
                width: list.width
                height: 32
                text: root.entryText(modelData)
                Accessible.name: text
                highlighted: ListView.isCurrentItem
                hoverEnabled: true
                focusPolicy: Qt.NoFocus
                onClicked: root.choose(index)

                contentItem: Row {
                    spacing: 8
                    Image {
                        visible: source.toString().length > 0
                        source: root.entryIcon(modelData)
                        width: 20
                        height: 14
                        fillMode: Image.PreserveAspectFit
                        anchors.verticalCenter: parent.verticalCenter
                    }
                    Text {
                        text: entry.text
                        width: entry.width - 24
                        elide: Text.ElideRight
                        color: Theme.text
                        font { family: Theme.fontFamily; pixelSize: Theme.fontSize }
                        anchors.verticalCenter: parent.verticalCenter
                    }
                }
                background: Rectangle {
                    radius: 6
                    color: entry.highlighted ? Theme.accentSoft : entry.hovered ? Theme.hover : "transparent"
                }
            }
        }
    }
}
