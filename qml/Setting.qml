import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import "components"

// Settings, one tab per part; each part is loaded when its tab is first shown.
Sheet {
    id: settings
    objectName: "settingSheet"
    title: Lang.t("settings", "title")
    cardWidth: 1000

    // One row per tab: its name, its document and whether it takes the whole height.
    readonly property var sections: [
        { name: "generalTab", source: "qrc:/MainRec/General.qml", fill: false },
        { name: "portsTab", source: "qrc:/settings/PortSettings.qml", fill: true },
        { name: "browsersTab", source: "qrc:/settings/BrowserSettings.qml", fill: true }
    ]
    // The tab titles, apart from the rows: a new language must not rebuild the tabs (and lose the current one).
    readonly property var titles: [Lang.t("settings", "tab_general"), Lang.t("settings", "tab_ports"),
                                   Lang.t("settings", "tab_browsers")]

    TabBar {
        id: tabs
        objectName: "settingTabs"
        Layout.fillWidth: true
        Repeater {
            model: settings.sections
            TabButton {
                id: tab
                objectName: modelData.name
                text: settings.titles[index]
                Accessible.name: text
                // A tab offers no press to assistive tools by itself.
                Accessible.onPressAction: tabs.currentIndex = index
                width: implicitWidth + 24
                contentItem: Text {
                    text: tab.text
                    color: tab.checked ? Theme.accent : Theme.textMuted
                    font { family: Theme.fontFamily; pixelSize: Theme.fontSize; bold: tab.checked }
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                }
                background: Rectangle {
                    color: tab.hovered && !tab.checked ? Theme.hover : "transparent"
                    Rectangle {
                        anchors { left: parent.left; right: parent.right; bottom: parent.bottom }
                        height: 2
                        color: tab.checked ? Theme.accent : "transparent"
                    }
                }
            }
        }
    }
    StackLayout {
        Layout.fillWidth: true
        // Every tab gets the room of the largest, the port table's, so the card keeps its size.
        Layout.preferredHeight: 460
        currentIndex: tabs.currentIndex
        Repeater {
            model: settings.sections
            Item {
                Loader {
                    // Without a bottom anchor the loader takes the page's own height.
                    anchors { left: parent.left; right: parent.right; top: parent.top }
                    anchors.bottom: modelData.fill ? parent.bottom : undefined
                    active: tabs.currentIndex === index || item !== null
                    source: modelData.source
                }
            }
        }
    }
}
