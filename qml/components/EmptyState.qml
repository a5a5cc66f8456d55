import QtQuick 2.15
import QtQuick.Layouts 1.15

// What a list shows while it waits, when it is empty and when it failed: one line of text, muted or red.
Text {
    property bool error: false
    Layout.fillWidth: true
    horizontalAlignment: Text.AlignHCenter
    wrapMode: Text.WordWrap
    topPadding: 24
    bottomPadding: 24
    color: error ? Theme.danger : Theme.textMuted
    font { family: Theme.fontFamily; pixelSize: Theme.fontSize }
}
