import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import Qt.Controller 1.0
import "../components"
import ".."
import "../Combox"
import "../Radio"

// How browsers are prepared for a line: caches, WebRTC, time zone, Firefox's window size.
Flickable {
    id: root
    objectName: "browsersPage"
    implicitWidth: 880
    implicitHeight: 480

    property string notice: ""
    property bool noticeIsError: false

    function tell(text, isError) {
        root.notice = text
        root.noticeIsError = isError
    }
    function saveBrowserSettings() {
        Controller.saveConfigToFile()
    }

    Connections {
        target: Controller
        // 13: what clearing the browsers' caches came to.
        function onProxyClientMessage(m_type, status, message) {
            if (m_type === 13)
                root.tell(message, !status)
        }
    }

    // A titled card holding one group of settings.
    component Section: Rectangle {
        id: section
        property string title
        default property alias body: sectionBody.data
        Layout.fillWidth: true
        implicitHeight: sectionColumn.implicitHeight + 2 * Theme.spacing
        radius: Theme.radius
        color: Theme.card
        border.color: Theme.frame
        ColumnLayout {
            id: sectionColumn
            anchors { left: parent.left; right: parent.right; top: parent.top; margins: Theme.spacing }
            spacing: Theme.spacingSmall
            Text {
                text: section.title
                color: Theme.text
                font { family: Theme.fontFamily; pixelSize: Theme.headingFontSize; bold: true }
            }
            ColumnLayout {
                id: sectionBody
                Layout.fillWidth: true
            }
        }
    }

    contentHeight: browserColumn.implicitHeight
    clip: true
    ColumnLayout {
        id: browserColumn
        width: parent.width
        spacing: 14

        Rectangle {
            objectName: "noticeBar"
            Layout.fillWidth: true
            Layout.preferredHeight: 34
            visible: root.notice !== ""
            radius: Theme.controlRadius
            color: root.noticeIsError ? Theme.dangerSoft : Theme.successSoft
            Text {
                objectName: "noticeText"
                anchors { fill: parent; leftMargin: 12 }
                verticalAlignment: Text.AlignVCenter
                text: root.notice
                color: root.noticeIsError ? Theme.danger : Theme.text
                font { family: Theme.fontFamily; pixelSize: Theme.fontSize }
            }
        }

        Section {
            title: Lang.t("browsers", "caches")
            ColumnLayout {
                DTSwitchButton {
                    objectName: "autoClearSwitch"
                    text: Lang.t("browsers", "auto_clear")
                    checked: Controller.getAutoclear()
                    Accessible.name: text
                    onToggled: { Controller.setAutoclear(checked); root.saveBrowserSettings() }
                }
                Text {
                    text: Lang.t("browsers", "auto_clear_hint")
                    font { family: Theme.fontFamily; pixelSize: Theme.smallFontSize }
                    color: Theme.textMuted
                }
                RowLayout {
                    CheckButtonDefault { id: chromeBox; objectName: "chromeBox"; text: Lang.t("browsers", "chrome"); checked: Controller.getClearChrome(); Accessible.name: Lang.t("browsers", "clear_browser").arg(Lang.t("browsers", "chrome")); onToggled: { Controller.setClearChrome(checked); root.saveBrowserSettings() } }
                    CheckButtonDefault { id: firefoxBox; objectName: "firefoxBox"; text: Lang.t("browsers", "firefox"); checked: Controller.getClearFirefox(); Accessible.name: Lang.t("browsers", "clear_browser").arg(Lang.t("browsers", "firefox")); onToggled: { Controller.setClearFirefox(checked); root.saveBrowserSettings() } }
                    CheckButtonDefault { id: ieBox; objectName: "ieBox"; text: Lang.t("browsers", "ie"); checked: Controller.getClearIE(); Accessible.name: Lang.t("browsers", "clear_browser").arg(Lang.t("browsers", "ie")); onToggled: { Controller.setClearIE(checked); root.saveBrowserSettings() } }
                    CheckButtonDefault { id: edgeBox; objectName: "edgeBox"; text: Lang.t("browsers", "edge"); checked: Controller.getClearEdge(); Accessible.name: Lang.t("browsers", "clear_browser").arg(Lang.t("browsers", "edge")); onToggled: { Controller.setClearEdge(checked); root.saveBrowserSettings() } }
                    DTNorButton {
                        objectName: "clearNowButton"
                        text: Lang.t("browsers", "clear_now")
                        kind: "primary"
                        onClicked: Controller.clear_browser_cache(chromeBox.checked, firefoxBox.checked, ieBox.checked, edgeBox.checked)
                    }
                }
            }
        }

        Section {
            title: Lang.t("browsers", "privacy")
            ColumnLayout {
                DTSwitchButton {
                    objectName: "webRtcSwitch"
                    text: Lang.t("browsers", "webrtc")
                    checked: Controller.getAutoDisableWebRtc()
                    Accessible.name: text
                    onToggled: {
                        Controller.setAutoDisableWebRtc(checked)
                        if (checked)
                            Controller.sendWebRtc()
                        root.saveBrowserSettings()
                    }
                }
                DTSwitchButton {
                    objectName: "timeZoneSwitch"
                    text: Lang.t("browsers", "time_zone")
                    checked: Controller.getAutoChangeTimeZone()
                    Accessible.name: text
                    onToggled: { Controller.setAutoChangeTimeZone(checked); root.saveBrowserSettings() }
                }
                DTNorButton {
                    objectName: "restoreZoneButton"
                    text: Lang.t("browsers", "restore_zone")
                    onClicked: root.tell(Controller.get_now_time_zone() ? Lang.t("browsers", "zone_restored")
                                                                          : Lang.t("browsers", "zone_not_restored"), false)
                }
            }
        }

        Section {
            title: Lang.t("browsers", "window_size")
            RowLayout {
                ResolutionCombox {
                    id: resolutionBox
                    objectName: "resolutionBox"
                    Layout.preferredWidth: 200
                    Accessible.name: Lang.t("browsers", "window_size_name")
                }
                DTNorButton {
                    objectName: "applySizeButton"
                    text: Lang.t("browsers", "apply_size")
                    onClicked: {
                        Controller.setselectedBrowser_Resolution(resolutionBox.currentText)
                        Controller.getBrowser_Resolution()
                        Controller.setBrowserScreenResolution()
                        root.tell(Lang.t("browsers", "size_applied").arg(resolutionBox.currentText), false)
                    }
                }
            }
        }
    }
}
