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

        GroupBox {
            title: qsTr("Browser caches")
            Layout.fillWidth: true
            ColumnLayout {
                DTSwitchButton {
                    objectName: "autoClearSwitch"
                    text: qsTr("Clear the caches of the chosen browsers before each binding")
                    checked: Controller.getAutoclear()
                    Accessible.name: text
                    onToggled: { Controller.setAutoclear(checked); root.saveBrowserSettings() }
                }
                Text {
                    text: qsTr("Only browsers in the program list are ended and cleared.")
                    font { family: Theme.fontFamily; pixelSize: Theme.smallFontSize }
                    color: Theme.textMuted
                }
                RowLayout {
                    CheckButtonDefault { id: chromeBox; objectName: "chromeBox"; text: "Chrome"; checked: Controller.getClearChrome(); Accessible.name: qsTr("Clear Chrome"); onToggled: { Controller.setClearChrome(checked); root.saveBrowserSettings() } }
                    CheckButtonDefault { id: firefoxBox; objectName: "firefoxBox"; text: "Firefox"; checked: Controller.getClearFirefox(); Accessible.name: qsTr("Clear Firefox"); onToggled: { Controller.setClearFirefox(checked); root.saveBrowserSettings() } }
                    CheckButtonDefault { id: ieBox; objectName: "ieBox"; text: "Internet Explorer"; checked: Controller.getClearIE(); Accessible.name: qsTr("Clear Internet Explorer"); onToggled: { Controller.setClearIE(checked); root.saveBrowserSettings() } }
                    CheckButtonDefault { id: edgeBox; objectName: "edgeBox"; text: "Edge"; checked: Controller.getClearEdge(); Accessible.name: qsTr("Clear Edge"); onToggled: { Controller.setClearEdge(checked); root.saveBrowserSettings() } }
                    DTNorButton {
                        objectName: "clearNowButton"
                        text: qsTr("Clear now")
                        kind: "primary"
                        onClicked: Controller.clear_browser_cache(chromeBox.checked, firefoxBox.checked, ieBox.checked, edgeBox.checked)
                    }
                }
            }
        }

        GroupBox {
            title: qsTr("Privacy")
            Layout.fillWidth: true
            ColumnLayout {
                DTSwitchButton {
                    objectName: "webRtcSwitch"
                    text: qsTr("Switch WebRTC off in Firefox (it can reveal your own address)")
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
                    text: qsTr("Set the system time zone to the line's country when binding")
                    checked: Controller.getAutoChangeTimeZone()
                    Accessible.name: text
                    onToggled: { Controller.setAutoChangeTimeZone(checked); root.saveBrowserSettings() }
                }
                DTNorButton {
                    objectName: "restoreZoneButton"
                    text: qsTr("Put my time zone back")
                    onClicked: root.tell(Controller.get_now_time_zone() ? qsTr("The time zone is yours again.")
                                                                          : qsTr("The time zone could not be set back."), false)
                }
            }
        }

        GroupBox {
            title: qsTr("Firefox window size")
            Layout.fillWidth: true
            RowLayout {
                ResolutionCombox {
                    id: resolutionBox
                    objectName: "resolutionBox"
                    Layout.preferredWidth: 200
                    Accessible.name: qsTr("Window size")
                }
                DTNorButton {
                    objectName: "applySizeButton"
                    text: qsTr("Apply to Firefox")
                    onClicked: {
                        Controller.setselectedBrowser_Resolution(resolutionBox.currentText)
                        Controller.getBrowser_Resolution()
                        Controller.setBrowserScreenResolution()
                        root.tell(qsTr("Firefox opens at %1 from now on.").arg(resolutionBox.currentText), false)
                    }
                }
            }
        }
    }
}
