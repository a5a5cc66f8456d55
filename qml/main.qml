import QtQuick 2.15
import QtQuick.Window 2.15
import Qt.qWindow 1.0
import Qt.Controller 1.0
import Nb.utility 1.0
import "components"

// The client's one top-level window: a frameless frame with its own title bar, the current page below it,
// and the tray icon. Pages are swapped through `page` (a URL under qrc:/pages/).
FramelessWindow {
    id: mainWindow

    property url page: "qrc:/pages/HomePage.qml"

    visible: true
    width: 1100
    height: 720
    minimumWidth: 880
    minimumHeight: 580
    title: "Kavoli Proxy"
    color: Theme.windowBackground

    // Centred once; afterwards the user's moves and resizes decide.
    Component.onCompleted: {
        x = Math.max(0, (Screen.width - width) / 2)
        y = Math.max(0, (Screen.height - height) / 2)
    }

    // Settings and the fingerprint browsers open as windows of their own.
    function openWindow(url) {
        var window = Qt.createComponent(url).createObject(mainWindow)
        if (window)
            window.show()
    }

    function showWindow() {
        mainWindow.visibility = Window.Windowed
        mainWindow.show()
        mainWindow.raise()
        mainWindow.requestActivate()
    }

    Rectangle {
        anchors.fill: parent
        color: "transparent"
        border.color: Theme.frame
        border.width: 1
        z: 10
    }

    // The program proxy page, opened from the tray menu; its Back returns to the home page.
    function openProgramProxy() { page = "qrc:/pages/ProgramProxyPage.qml" }
    Connections {
        target: pageLoader.item
        ignoreUnknownSignals: true
        function onBackRequested() { mainWindow.page = "qrc:/pages/HomePage.qml" }
    }

    TitleBar {
        id: titleBar
        anchors { top: parent.top; left: parent.left; right: parent.right }
        window: mainWindow
        onMinimizeClicked: mainWindow.showMinimized()
        onCloseClicked: tray.onExit()
    }

    Loader {
        id: pageLoader
        objectName: "pageLoader"
        anchors { top: titleBar.bottom; left: parent.left; right: parent.right; bottom: parent.bottom }
        source: mainWindow.page
    }

    AccountArea { anchors { top: titleBar.bottom; left: parent.left; right: parent.right; bottom: parent.bottom } }

    SystemTrayIcon {
        id: tray
        visible: true
        icon: "qrc:/image/logoMini.png"
        toolTip: "Kavoli Proxy"
        menu: MyMenu {
            MyAction {
                text: qsTr("Show")
                onTriggered: mainWindow.showWindow()
            }
            MyAction {
                text: qsTr("Settings")
                onTriggered: mainWindow.openWindow("qrc:/Setting.qml")
            }
            MyAction {
                text: qsTr("Fingerprint browsers")
                onTriggered: mainWindow.openWindow("qrc:/FingerBrowser.qml")
            }
            MyAction {
                text: qsTr("Program proxy")
                onTriggered: { mainWindow.showWindow(); mainWindow.openProgramProxy() }
            }
            MySeparator {}
            MyAction {
                text: qsTr("Exit")
                onTriggered: tray.onExit()
            }
        }
        onTriggered: mainWindow.showWindow()
    }

    Connections {
        target: Controller
        function onShowMainApps(nState, msg, msg1) {
            mainWindow.showWindow()
        }
    }
}
