import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import Qt.Controller 1.0

// The current language with its flag; a click lists the service's languages and switches to the one picked.
Button {
    id: chooser
    objectName: "languageChooser"
    flat: true
    hoverEnabled: true
    Accessible.name: Lang.t("settings", "language") + ": " + LanguageState.currentName
    onClicked: { LanguageState.ensureList(); menu.open() }
    Component.onCompleted: LanguageState.ensureList()

    contentItem: RowLayout {
        spacing: 6
        Image {
            source: LanguageState.currentFlag
            visible: LanguageState.currentFlag.length > 0
            sourceSize: Qt.size(20, 14)
            Layout.preferredWidth: 20
            Layout.preferredHeight: 14
        }
        Text {
            text: LanguageState.currentName.length > 0 ? LanguageState.currentName : Lang.t("settings", "language")
            color: Theme.text
            font { family: Theme.fontFamily; pixelSize: Theme.fontSize }
        }
        Text { text: "\u25BE"; color: Theme.textMuted; font.pixelSize: 10 }
    }
    background: Rectangle {
        radius: Theme.controlRadius
        color: chooser.hovered || chooser.visualFocus ? Theme.hover : "transparent"
        border.color: chooser.visualFocus ? Theme.accent : "transparent"
    }

    Menu {
        id: menu
        objectName: "languageMenu"
        y: chooser.height
        Repeater {
            model: LanguageState.entries
            MenuItem {
                objectName: "languageItem"
                text: modelData.name
                icon.source: modelData.flag
                icon.color: "transparent"
                checkable: true
                checked: modelData.name === LanguageState.currentName
                Accessible.name: modelData.name
                onTriggered: LanguageState.choose(modelData.name)
            }
        }
        MenuItem {
            visible: LanguageState.entries.length === 0
            enabled: false
            text: Lang.t("common", "loading")
            Accessible.name: text
        }
    }
}
