import QtQuick 2.15
import Qt.Controller 1.0
import "../components"
import "../MainRec"

// The page under the title bar: a welcome card until someone signs in, then the lines and ports of the
// account, leaving the right side to the account panel.
Item {
    id: page

    property bool signedIn: Controller.getIsLogin()
    // Figures measured on the bound ports, handed to the port table (see MainListView.portLiveStats).
    property var portLiveStats: ({})

    Connections {
        target: Controller
        function onLoginStatus(status, message, popupTime) { page.signedIn = Controller.getIsLogin() }
        function onLoginOutStatus(status, message) { page.signedIn = Controller.getIsLogin() }
        // A fresh object, so the table's bindings see the change.
        function onPortLineChecked(port, ok, connectMs, firstByteMs, exitIp, error) {
            var stats = Object.assign({}, page.portLiveStats)
            var entry = Object.assign({}, stats[port] || {})
            entry.latencyMs = ok ? firstByteMs : undefined
            entry.exitAddress = ok ? exitIp : undefined
            // A failed check must not look like one still waiting: the port table says so.
            entry.checkError = ok ? undefined : (error.length > 0 ? error : Lang.t("home", "no_answer"))
            stats[port] = entry
            page.portLiveStats = stats
        }
        // Ports missing from the rows have no binding: their traffic figures go.
        function onPortTrafficUpdated(rows) {
            var stats = {}
            for (var key in page.portLiveStats) {
                var kept = Object.assign({}, page.portLiveStats[key])
                delete kept.bytesSent
                delete kept.bytesReceived
                delete kept.connections
                stats[key] = kept
            }
            for (var i = 0; i < rows.length; ++i) {
                var row = rows[i]
                var entry = stats[row.port] || {}
                entry.bytesSent = row.up
                entry.bytesReceived = row.down
                entry.connections = row.connections
                stats[row.port] = entry
            }
            page.portLiveStats = stats
        }
    }

    // Live traffic per port, fetched only while the port table is on screen.
    Timer {
        objectName: "portTrafficTimer"
        interval: 2000
        repeat: true
        triggeredOnStart: true
        running: mainList.item !== null && mainList.item.portsTabShown
        onTriggered: Controller.getPortTraffic()
    }

    Loader {
        id: mainList
        objectName: "mainListLoader"
        active: page.signedIn
        anchors {
            fill: parent
            margins: Theme.pageMargin
            rightMargin: Theme.sidePanelWidth + 2 * Theme.pageMargin
        }
        sourceComponent: Component {
            MainListView {
                objectName: "mainListView"
                portLiveStats: page.portLiveStats
            }
        }
    }

    Rectangle {
        id: card
        visible: !page.signedIn
        anchors.centerIn: parent
        width: Math.min(parent.width - 80, 520)
        height: column.implicitHeight + 64
        radius: Theme.radius
        color: Theme.card
        border.color: Theme.frame

        Column {
            id: column
            anchors.centerIn: parent
            width: parent.width - 64
            spacing: 14

            Image {
                source: "qrc:/image/logo.png"
                width: 72
                height: 72
                sourceSize: Qt.size(144, 144)
                anchors.horizontalCenter: parent.horizontalCenter
            }
            Text {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: Lang.t("common", "product")
                font { family: Theme.fontFamily; pixelSize: 26; bold: true }
                color: Theme.text
            }
            Text {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
                text: Lang.t("home", "residential_socks_lines_from")
                font { family: Theme.fontFamily; pixelSize: 14 }
                color: Theme.textMuted
            }
            Rectangle {
                width: parent.width
                height: 1
                color: Theme.frame
            }
            Row {
                anchors.horizontalCenter: parent.horizontalCenter
                spacing: 8
                Rectangle {
                    width: 8
                    height: 8
                    radius: 4
                    color: page.signedIn ? "#2BB673" : "#F5A524"
                    anchors.verticalCenter: parent.verticalCenter
                }
                Text {
                    text: page.signedIn ? Lang.t("home", "signed_in") : Lang.t("home", "not_signed_in")
                    font { family: Theme.fontFamily; pixelSize: 13 }
                    color: Theme.text
                }
            }
        }
    }
}
