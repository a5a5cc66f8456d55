import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import "components"

// Shown over a screen while long work runs: a spinner and what is being done.
Rectangle {
    id: busy
    property string text: Lang.t("common", "loading")
    property bool running: true

    visible: running
    color: "#B3FFFFFF"
    radius: Theme.radius
    Accessible.role: Accessible.Animation
    Accessible.name: busy.text

    MouseArea { anchors.fill: parent; hoverEnabled: true } // keeps clicks off the busy screen

    ColumnLayout {
        anchors.centerIn: parent
        spacing: Theme.spacing
        BusyIndicator { running: busy.running; Layout.alignment: Qt.AlignHCenter }
        Text {
            objectName: "busyText"
            text: busy.text
            color: Theme.textMuted
            font { family: Theme.fontFamily; pixelSize: Theme.fontSize }
            Layout.alignment: Qt.AlignHCenter
        }
    }
}
