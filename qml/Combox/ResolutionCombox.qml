import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Window 2.15
import Qt.Controller 1.0
import "../components"
import "../Radio"

// The window size Firefox opens at: the sizes the client offers, the stored one chosen, and the largest
// size that fits this screen marked as recommended (and chosen while nothing is stored).
DTCombox3 {
    id: control

    readonly property int recommendedIndex: largestFitting(model, Screen.desktopAvailableWidth,
                                                           Screen.desktopAvailableHeight)

    // "1280 x 720" -> { width: 1280, height: 720 }; null for anything else.
    function sizeOf(text) {
        var parts = /^\s*(\d+)\s*[x\u00d7]\s*(\d+)\s*$/.exec(String(text))
        return parts ? { width: Number(parts[1]), height: Number(parts[2]) } : null
    }
    function largestFitting(sizes, maxWidth, maxHeight) {
        var best = -1
        var bestArea = 0
        for (var i = 0; sizes && i < sizes.length; ++i) {
            var size = sizeOf(sizes[i])
            if (size && size.width <= maxWidth && size.height <= maxHeight && size.width * size.height > bestArea) {
                best = i
                bestArea = size.width * size.height
            }
        }
        return best
    }

    propertyKey: "browser_resolution"
    model: Controller.initResolutionList()
    implicitWidth: 200
    popupWidth: Math.max(width, 280)
    Component.onCompleted: {
        var stored = find(Controller.getselectedBrowser_Resolution())
        currentIndex = stored >= 0 ? stored : Math.max(0, recommendedIndex)
    }

    delegate: RadioRecommend {
        width: control.popup.width - control.popup.leftPadding - control.popup.rightPadding
        text: control.shownText(modelData)
        chosen: control.currentIndex === index
        recommended: control.recommendedIndex === index
        highlighted: control.highlightedIndex === index
    }
}
