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
    readonly property int titleBarHeight: 52
    readonly property int radius: 12
    readonly property string fontFamily: "Microsoft YaHei UI"
}
