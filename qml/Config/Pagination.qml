import QtQuick 2.15
import "../components"

// A pager: previous, the page numbers around the current one (the first and last always shown, gaps as
// "…"), next. Pages count from 0; the buttons show them from 1.
Row {
    id: pager

    property int pageCount: 1
    property int currentPage: 0

    signal pageRequested(int page)

    spacing: 4

    // Page indexes to show, -1 for a gap.
    function visiblePages() {
        var pages = []
        for (var p = 0; p < pageCount; ++p) {
            if (p === 0 || p === pageCount - 1 || Math.abs(p - currentPage) <= 1)
                pages.push(p)
            else if (pages[pages.length - 1] !== -1)
                pages.push(-1)
        }
        return pages
    }

    function go(page) {
        if (page >= 0 && page < pageCount && page !== currentPage)
            pageRequested(page)
    }

    PageButton {
        objectName: "previousPage"
        text: "\u2039"
        accessibleName: Lang.t("controls", "previous_page")
        enabled: pager.currentPage > 0
        onClicked: pager.go(pager.currentPage - 1)
    }
    Repeater {
        model: pager.visiblePages()
        delegate: PageButton {
            readonly property bool isGap: modelData < 0
            objectName: isGap ? "pageGap" : "pageButton"
            text: isGap ? "\u2026" : String(modelData + 1)
            accessibleName: isGap ? Lang.t("controls", "more_pages") : Lang.t("controls", "page").arg(modelData + 1)
            flat: isGap
            enabled: !isGap
            current: modelData === pager.currentPage
            onClicked: pager.go(modelData)
        }
    }
    PageButton {
        objectName: "nextPage"
        text: "\u203a"
        accessibleName: Lang.t("controls", "next_page")
        enabled: pager.currentPage < pager.pageCount - 1
        onClicked: pager.go(pager.currentPage + 1)
    }
}
