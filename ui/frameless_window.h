#pragma once

#include <QQuickWindow>

// A top-level window without system frame that the user resizes by its edges. Moving it by its inside is
// left to the screens.
class FramelessWindow : public QQuickWindow
{
    Q_OBJECT
    Q_PROPERTY(bool resizable READ resizable WRITE setResizable NOTIFY resizableChanged)
    Q_PROPERTY(int drag_area READ dragArea WRITE setDragArea NOTIFY dragAreaChanged)
public:
    // Where the pointer is: the edge bands clockwise from top-left (there is no 5), or inside.
    enum Region {
        TopLeft = 1,
        Top = 2,
        TopRight = 3,
        Left = 4,
        Right = 6,
        BottomLeft = 7,
        Bottom = 8,
        BottomRight = 9,
        Inside = 10
    };
    Q_ENUM(Region)

    explicit FramelessWindow(QWindow *parent = nullptr);

    bool resizable() const { return m_resizable; }
    void setResizable(bool value);
    int dragArea() const { return m_dragArea; }
    void setDragArea(int value);
    Region region() const { return m_region; }

    static Region regionAt(const QPoint &pos, const QSize &size, int band);
    static Qt::CursorShape cursorFor(Region region);
    // Geometry after dragging the edge `region` by delta from a press at startPos/startSize. Edges never pull
    // the window below minimum: the opposite edge stays where it was.
    static QRect resizedGeometry(Region region, const QPoint &startPos, const QSize &startSize,
        const QPoint &delta, const QPoint &currentPos, const QSize &minimum);

signals:
    void resizableChanged();
    void dragAreaChanged();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    bool m_resizable = true;
    int m_dragArea = 8;
    Region m_region = Inside;
    bool m_cursorSet = false;
    QPoint m_pressPoint;
    QPoint m_startPos;
    QSize m_startSize;
};
