import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Window 2.15
import Qt.qWindow 1.0
import Qt.Controller 1.0
import Qt.UpdateInfo 1.0
import Nb.utility 1.0
import "components"

// The client's one top-level window: a frameless frame with its own title bar, the current page below it,
// the account area, the sheets (loaded when opened) and the tray icon. Pages are swapped through `page`
// (a URL under qrc:/pages/).
FramelessWindow {
    id: mainWindow

    property url page: "qrc:/pages/HomePage.qml"
    property bool unreadMessages: false

    visible: true
    // Never larger than the screen: at "--show 2" a full-HD screen is 960 x 540 of these units.
    width: Math.min(1100, Screen.desktopAvailableWidth)
    height: Math.min(720, Screen.desktopAvailableHeight)
    minimumWidth: Math.min(880, Screen.desktopAvailableWidth)
    minimumHeight: Math.min(580, Screen.desktopAvailableHeight)
    title: "Kavoli Proxy"
    color: Theme.windowBackground

    // Centred once; afterwards the user's moves and resizes decide.
    Component.onCompleted: {
        x = Math.max(0, (Screen.width - width) / 2)
        y = Math.max(0, (Screen.height - height) / 2)
        // The language list's handler must listen before the first choice is announced.
        LanguageState.asked = true
        Controller.init_language()
        Controller.searchLanguageList()
    }

    // Settings and the fingerprint browsers open as windows of their own.
    function openWindow(url) {
        var window = Qt.createComponent(url).createObject(mainWindow)
        if (window)
            window.show()
    }

    function quit() {
        session.beforeExit()
        tray.onExit()
    }

    // Bindings whose line ended while the machine slept are released when the user comes back.
    Connections {
        target: Qt.application
        function onStateChanged() {
            if (Qt.application.state === Qt.ApplicationActive && Controller.getIsLogin())
                Controller.checkLongIpOnline()
        }
    }

    ClientSession {
        id: session
        onTipRequested: mainWindow.openSheet("qrc:/Tips.qml", { message: message, showWebsite: false })
    }

    function showWindow() {
        mainWindow.visibility = Window.Windowed
        mainWindow.show()
        mainWindow.raise()
        mainWindow.requestActivate()
    }
    function openSheet(url, properties) {
        showWindow()
        sheetLoader.setSource(url, properties || {})
    }
    function localFile(path) {
        return path.length > 0 && path.charAt(0) === "/" ? "file://" + path : path
    }
    // An offer is shown when the service's version is newer than ours.
    function isNewer(version) {
        return parseInt(version) > parseInt(Controller.getVersion())
    }

    Rectangle {
        anchors.fill: parent
        color: "transparent"
        border.color: Theme.frame
        border.width: 1
        z: 30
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
        onCloseClicked: mainWindow.quit()
    }

    // What the title bar offers besides moving and closing the window.
    Row {
        objectName: "titleActions"
        anchors { right: parent.right; rightMargin: 2 * 46 + 8; top: parent.top; topMargin: 8 }
        height: Theme.titleBarHeight - 16
        spacing: 4
        LanguageChooser { anchors.verticalCenter: parent.verticalCenter }
        Repeater {
            model: [
                { name: "messagesButton", key: "messages", title: Lang.t("main", "messages"), url: "qrc:/MsgCenterForm.qml", signedIn: true },
                { name: "levelButton", key: "level", title: Lang.t("main", "level"), url: "qrc:/LevelInfo.qml", signedIn: true },
                { name: "feedbackButton", key: "feedback", title: Lang.t("main", "feedback"), url: "qrc:/Feedback.qml", signedIn: false },
                { name: "settingsButton", key: "settings", title: Lang.t("main", "settings"), url: "qrc:/Setting.qml", signedIn: false }
            ]
            ToolButton {
                objectName: modelData.name
                anchors.verticalCenter: parent.verticalCenter
                visible: !modelData.signedIn || accountArea.signedIn
                text: modelData.title
                font { family: Theme.fontFamily; pixelSize: Theme.fontSize }
                Accessible.name: text
                background: Rectangle {
                    radius: Theme.controlRadius
                    color: parent.down ? Theme.accentSoft : parent.hovered || parent.visualFocus ? Theme.hover : "transparent"
                    border.color: parent.visualFocus ? Theme.accent : "transparent"
                }
                onClicked: {
                    if (modelData.key === "messages")
                        Controller.getMsgNoticeList()
                    mainWindow.openSheet(modelData.url)
                }
                Rectangle {
                    visible: modelData.key === "messages" && mainWindow.unreadMessages
                    width: 8; height: 8; radius: 4
                    color: Theme.danger
                    anchors { right: parent.right; top: parent.top; margins: 4 }
                }
            }
        }
    }

    Loader {
        id: pageLoader
        objectName: "pageLoader"
        anchors { top: titleBar.bottom; left: parent.left; right: parent.right; bottom: parent.bottom }
        source: mainWindow.page
    }

    AccountArea {
        id: accountArea
        anchors { top: titleBar.bottom; left: parent.left; right: parent.right; bottom: parent.bottom }
    }

    // Sheets cover the window below the title bar and are made only when opened.
    Loader {
        id: sheetLoader
        objectName: "sheetLoader"
        anchors { top: titleBar.bottom; left: parent.left; right: parent.right; bottom: parent.bottom }
        z: 20
        focus: true
        asynchronous: false
        onLoaded: item.forceActiveFocus()
    }
    Connections {
        target: sheetLoader.item
        ignoreUnknownSignals: true
        function onCloseRequested() { sheetLoader.source = "" }
    }
    Connections {
        target: Nav
        function onOpenRequested(url, properties) { mainWindow.openSheet(url, properties) }
    }

    SystemTrayIcon {
        id: tray
        visible: true
        icon: "qrc:/image/logoMini.png"
        toolTip: session.programLine.length > 0
                 ? "Kavoli Proxy\n" + Lang.t("tray", "program_line_tip").arg(session.programLine) : "Kavoli Proxy"
        menu: MyMenu {
            MyAction {
                text: Lang.t("tray", "show")
                onTriggered: mainWindow.showWindow()
            }
            MyAction {
                text: Lang.t("tray", "messages")
                onTriggered: { Controller.getMsgNoticeList(); mainWindow.openSheet("qrc:/MsgCenterForm.qml") }
            }
            MyAction {
                text: Lang.t("tray", "settings")
                onTriggered: mainWindow.openSheet("qrc:/Setting.qml")
            }
            MyAction {
                text: Lang.t("tray", "fingerprint_browsers")
                onTriggered: mainWindow.openWindow("qrc:/FingerBrowser.qml")
            }
            MyAction {
                text: Lang.t("tray", "program_proxy")
                onTriggered: { mainWindow.showWindow(); mainWindow.openProgramProxy() }
            }
            MyAction {
                text: Lang.t("tray", "feedback")
                onTriggered: mainWindow.openSheet("qrc:/Feedback.qml")
            }
            MyAction {
                text: Lang.t("tray", "program_line")
                enabled: session.programRunning && !session.programLineBusy
                onTriggered: session.requestProgramLine()
            }
            MyAction {
                text: Lang.t("tray", "end_programs")
                enabled: session.programRunning
                onTriggered: Controller.startThread(5)
            }
            MyAction {
                text: Lang.t("tray", "start_programs")
                enabled: session.programRunning
                onTriggered: Controller.startThread(6)
            }
            MySeparator {}
            MyAction {
                text: Lang.t("tray", "exit")
                onTriggered: mainWindow.quit()
            }
        }
        onTriggered: mainWindow.showWindow()
    }

    Connections {
        target: Controller
        function onShowMainApps(nState, msg, msg1) {
            mainWindow.showWindow()
        }
        function onLoginStatus(status, message, popupTime) {
            if (!status)
                return
            Controller.getBanner()
            Controller.getMsgNoticeList()
            Controller.get_v1_popup("index")
            Controller.checkUpdate()
        }
        function onLoginOutStatus(status, message) { mainWindow.unreadMessages = false }
        function onSet_vip_user_popup(img_path, img_path_left, jump_url) {
            if (sheetLoader.source.toString().length === 0)
                mainWindow.openSheet("qrc:/VipUserPopup.qml", { imagePath: mainWindow.localFile(img_path), jumpUrl: jump_url })
        }
        function onUpdateStatus(status, message) {
            if (status && mainWindow.isNewer(UpdateInfo.getVersion()))
                mainWindow.openSheet("qrc:/Update.qml")
        }
        function onQml_bool_is_not_read(flag) { mainWindow.unreadMessages = flag }
        function onProxyClientMessage(m_type, status, message) {
            if (m_type === 102)
                mainWindow.unreadMessages = true
        }
    }
}
