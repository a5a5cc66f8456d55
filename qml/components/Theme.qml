pragma Singleton
import QtQuick 2.15

// Colours and sizes shared by every screen.
QtObject {
    readonly property color windowBackground: "#F3F5FA"
    readonly property color frame: "#D9DEEA"
    readonly property color titleBar: "#FFFFFF"
    readonly property color accent: "#2F6BFF"
    readonly property color accentDark: "#1F4FD1"
    readonly property color text: "#1C2233"
    readonly property color textMuted: "#6B7385"
    readonly property color card: "#FFFFFF"
    readonly property color hover: "#EEF1F7"
    readonly property color closeHover: "#E5484D"
    readonly property color danger: "#D93036"
    readonly property color dangerSoft: "#FDECEC"
    readonly property color success: "#2BB673"
    readonly property color successSoft: "#E7F7EF"
    readonly property color warning: "#F5A524"
    readonly property color accentSoft: "#EAF0FF"
    readonly property color rowAlternate: "#FAFBFD"
    readonly property int titleBarHeight: 52
    readonly property int radius: 12
    readonly property int controlRadius: 8
    readonly property int controlHeight: 36
    readonly property int rowHeight: 44
    readonly property int pageMargin: 16
    // The account panel docked at the right of the signed-in window.
    readonly property int sidePanelWidth: 260
    readonly property int fontSize: 13
    readonly property int smallFontSize: 12
    readonly property string fontFamily: "Microsoft YaHei UI"
    // Type scale: captions, body (fontSize), headings, sheet titles, figures.
    readonly property int headingFontSize: 15
    readonly property int titleFontSize: 18
    readonly property int figureFontSize: 26
    // Spacing steps between and around controls.
    readonly property int spacingSmall: 6
    readonly property int spacing: 12
    readonly property int spacingLarge: 20
    // Dim layer behind a modal sheet.
    readonly property color scrim: "#661C2233"
}
