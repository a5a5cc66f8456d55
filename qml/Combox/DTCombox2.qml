import QtQuick 2.15
import QtQuick.Controls 2.15
import Qt.Controller 1.0
import "../components"

// Where a line gets bound: the next free port, a chosen free port of the port table, or the program-proxy
// port while programs are routed through it. `port` is 0 for "the next free port".
ComboBox {
    id: control

    readonly property int port: currentIndex >= 0 && currentIndex < choices.length ? choices[currentIndex].value : 0
    property var choices: []

    // Re-reads the free ports; keeps the chosen port while it is still free.
    function refresh(portTable) {
        var kept = port
        var list = [{ text: Lang.t("port_choice", "next_free"), value: 0 }]
        for (var i = 0; i < portTable.length; ++i) {
            var entry = portTable[i]
            if (entry && !entry.qUsed)
                list.push({ text: Lang.t("port_choice", "port").arg(entry.qPort), value: entry.qPort })
        }
        if (Controller.getProgramStatus() !== 0 && Controller.getProgramPort() > 0)
            list.push({ text: Lang.t("port_choice", "program_port").arg(Controller.getProgramPort()),
                        value: Controller.getProgramPort() })
        choices = list
        var index = 0
        for (var j = 0; j < list.length; ++j) {
            if (list[j].value === kept)
                index = j
        }
        currentIndex = index
    }

    model: choices
    textRole: "text"
    implicitHeight: Theme.controlHeight
    implicitWidth: 190
    font { family: Theme.fontFamily; pixelSize: Theme.fontSize }
    Accessible.name: Lang.t("port_choice", "name")

    // Shown text only: the default field would stand as a second, nameless control for assistive tools.
    contentItem: Text {
        leftPadding: 12
        rightPadding: control.indicator.width + 8
        text: control.displayText
        font: control.font
        color: control.enabled ? Theme.text : Theme.textMuted
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
    }
    background: Rectangle {
        radius: Theme.controlRadius
        color: control.enabled ? Theme.card : "#F4F5F8"
        border.width: control.visualFocus ? 2 : 1
        border.color: control.visualFocus ? Theme.accent : Theme.frame
    }
    delegate: ItemDelegate {
        width: control.width
        text: modelData.text
        Accessible.name: text
        highlighted: control.highlightedIndex === index
        font: control.font
    }
}
