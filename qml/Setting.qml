import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import "components"

// Settings, one tab per part; each part is loaded when its tab is first shown.
Sheet {
    id: settings
    objectName: "settingSheet"
    title: Lang.t("settings", "title")
    cardWidth: 640

    // One row per tab: its title key and its document.
    readonly property var sections: [
        { title: Lang.t("settings", "tab_general"), source: "qrc:/settings/GeneralSettings.qml" }
    ]

    TabBar {
        id: tabs
        objectName: "settingTabs"
        Layout.fillWidth: true
        Repeater {
            model: settings.sections
            TabButton {
                text: modelData.title
                Accessible.name: text
                width: implicitWidth + 24
            }
        }
    }
    StackLayout {
        Layout.fillWidth: true
        currentIndex: tabs.currentIndex
        Repeater {
            model: settings.sections
            Loader {
                active: tabs.currentIndex === index || item !== null
                source: modelData.source
            }
        }
    }
}
