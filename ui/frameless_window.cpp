/*
 * Lets a frameless Qt Quick window be resized by its edges. While no button is held, each move
 * sorts the pointer into an edge band with regionAt and sets a matching resize cursor. A press
 * records the pointer and the window's geometry. Later moves with a button held pass the total
 * offset since that press to resizedGeometry, which keeps the window at or above its minimum size.
 */
#include "ui/frameless_window.h"

#include <QMouseEvent>

FramelessWindow::FramelessWindow(QWindow *parent)
    : QQuickWindow(parent)
{
    // FramelessWindowHint removes the system title bar and borders, so resizing has to be handled
    // here.
    setFlags(flags() | Qt::Window | Qt::FramelessWindowHint);
}

void FramelessWindow::setResizable(bool value)
{
    if (m_resizable == value)
        return;
    m_resizable = value;
    emit resizableChanged();
}

void FramelessWindow::setDragArea(int value)
{
    if (m_dragArea == value)
        return;
    m_dragArea = value;
    emit dragAreaChanged();
}

FramelessWindow::Region FramelessWindow::regionAt(const QPoint &pos, const QSize &size, int m)
{
    const int x = pos.x(), y = pos.y(), w = size.width(), h = size.height();
    // With width 800 and band 8, x in 0..8 is left, 792..800 is right and 9..791 is middle. A
    // point outside the window falls in no band and gives Inside.
    const bool left = 0 <= x && x <= m, right = w - m <= x && x <= w, middleX = m < x && x < w - m;
    const bool top = 0 <= y && y <= m, bottom = h - m <= y && y <= h, middleY = m < y && y < h - m;
    if (left && top)
        return TopLeft;
    if (middleX && top)
        return Top;
    if (right && top)
        return TopRight;
    if (left && middleY)
        return Left;
    if (right && middleY)
        return Right;
    if (left && bottom)
        return BottomLeft;
    if (middleX && bottom)
        return Bottom;
    if (right && bottom)
        return BottomRight;
    return Inside;
}

Qt::CursorShape FramelessWindow::cursorFor(Region region)
{
    switch (region) {
    case TopLeft:
    case BottomRight:
        return Qt::SizeFDiagCursor;
    case TopRight:
    case BottomLeft:
        return Qt::SizeBDiagCursor;
    case Top:
    case Bottom:
        return Qt::SizeVerCursor;
    case Left:
    case Right:
        return Qt::SizeHorCursor;
    case Inside:
        break;
    }
    return Qt::ArrowCursor;
}

QRect FramelessWindow::resizedGeometry(Region region, const QPoint &p, const QSize &s, const QPoint &d,
    const QPoint &currentPos, const QSize &minimum)
{
    const int dx = d.x(), dy = d.y();
    // Right and bottom edges keep the window's present position; only edges that move the origin
    // start from the press position.
    QPoint pos = currentPos;
    QSize size = s;
    switch (region) {
    case TopLeft:
        pos = p + QPoint(dx, dy);
        size = s - QSize(dx, dy);
        break;
    case Top:
        pos = p + QPoint(0, dy);
        size = s - QSize(0, dy);
        break;
    case TopRight:
        pos = p + QPoint(0, dy);
        size = s + QSize(dx, -dy);
        break;
    case Left:
        pos = p + QPoint(dx, 0);
        size = s - QSize(dx, 0);
        break;
    case Right:
        size = s + QSize(dx, 0);
        break;
    case BottomLeft:
        pos = p + QPoint(dx, 0);
        size = s + QSize(-dx, dy);
        break;
    case Bottom:
        size = s + QSize(0, dy);
        break;
    case BottomRight:
        size = s + QSize(dx, dy);
        break;
    case Inside:
        return QRect(currentPos, s);
    }
    // When a width or height is clamped on an edge that moves the origin, the origin must move
    // back too. Dragging Left by 80 from x 100, width 400, minimum 350 gives width 350 at x 150,
    // so the right edge stays at 500.
    const bool movesLeftEdge = region == TopLeft || region == Left || region == BottomLeft;
    const bool movesTopEdge = region == TopLeft || region == Top || region == TopRight;
    if (size.width() <= minimum.width()) {
        size.setWidth(minimum.width());
        if (movesLeftEdge)
            pos.setX(p.x() + s.width() - minimum.width());
    }
    if (size.height() <= minimum.height()) {
        size.setHeight(minimum.height());
        if (movesTopEdge)
            pos.setY(p.y() + s.height() - minimum.height());
    }
    return QRect(pos, size);
}

void FramelessWindow::mousePressEvent(QMouseEvent *event)
{
    // Global coordinates stay valid while the window itself moves under the pointer during a top
    // or left resize.
    m_pressPoint = event->globalPos();
    m_startPos = position();
    m_startSize = size();
    event->ignore();
    QQuickWindow::mousePressEvent(event);
}

void FramelessWindow::mouseReleaseEvent(QMouseEvent *event)
{
    m_startPos = position();
    QQuickWindow::mouseReleaseEvent(event);
}

void FramelessWindow::mouseMoveEvent(QMouseEvent *event)
{
    // The region is recomputed only while hovering, so a drag keeps resizing the edge it started
    // on even after the pointer leaves the band.
    if (event->buttons() == Qt::NoButton) {
        m_region = regionAt(event->pos(), size(), m_dragArea);
        if (m_resizable) {
            if (m_region != Inside) {
                setCursor(cursorFor(m_region));
                m_cursorSet = true;
            } else if (m_cursorSet) {
                // m_cursorSet stops hover moves inside the window from resetting the cursor on
                // every move.
                unsetCursor();
                m_cursorSet = false;
            }
        }
    } else if (m_resizable && m_region != Inside) {
        // The offset is measured from the press, not from the last move, so each step is computed
        // again from the start geometry.
        const QPoint delta = event->globalPos() - m_pressPoint;
        if (!delta.isNull()) {
            setGeometry(resizedGeometry(m_region, m_startPos, m_startSize, delta, position(), minimumSize()));
            update();
        }
    }
    QQuickWindow::mouseMoveEvent(event);
}
