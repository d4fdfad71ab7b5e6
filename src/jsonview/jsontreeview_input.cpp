// TJSONTreeView: what the keyboard and the mouse do. Keys move the current row or expand and
// collapse the current node; Tab and Shift+Tab are left to the window, which moves the focus
// on. A click on the branch indicator toggles a node, a double click elsewhere on its row too.
#include "halvo/jsonview/jsontreeview.h"

#include "halvo/tree/tree_rows.h"

#include "halvo/qt_commands/widget_commands.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMetaObject>
#include <QMouseEvent>
#include <QScrollBar>

#include <algorithm>

using halvo::jsonview::TTreeNode;

namespace {

enum class Move { None, Up, Down, PageUp, PageDown, Home, End };

Move moveOf(int key) {
    switch (key) {
    case Qt::Key_Up:
        return Move::Up;
    case Qt::Key_Down:
        return Move::Down;
    case Qt::Key_PageUp:
        return Move::PageUp;
    case Qt::Key_PageDown:
        return Move::PageDown;
    case Qt::Key_Home:
        return Move::Home;
    case Qt::Key_End:
        return Move::End;
    default:
        return Move::None;
    }
}

// The row a move goes to from row (-1: none current) among rows, a page being page rows.
long long targetRow(Move move, long long row, long long rows, long long page) {
    long long target = 0;
    switch (move) {
    case Move::Up:
        target = row < 0 ? 0 : row - 1;
        break;
    case Move::Down:
        target = row + 1;
        break;
    case Move::PageUp:
        target = row - page;
        break;
    case Move::PageDown:
        target = std::max(0LL, row) + page;
        break;
    case Move::Home:
        target = 0;
        break;
    case Move::End:
    case Move::None:
        target = rows - 1;
        break;
    }
    return std::clamp<long long>(target, 0, rows - 1);
}

// The keys that fold and unfold the current node or go to its parent or child.
bool isTreeKey(int key) {
    return key == Qt::Key_Left || key == Qt::Key_Right || key == Qt::Key_Plus ||
           key == Qt::Key_Minus || key == Qt::Key_Asterisk;
}

} // namespace

void TJSONTreeView::keyPressEvent(QKeyEvent* event) {
    // Shift+F10 and the Menu key open the menu at the current row.
    if (halvo::qt_commands::takeMenuKey(this, FMenu, event, [this](QContextMenuEvent* menuEvent) {
            contextMenuEvent(menuEvent);
        }))
        return;
    const long long rows = visibleRowCount();
    const Qt::KeyboardModifiers mods =
        event->modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier);
    if (rows == 0 || mods != Qt::NoModifier) {
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    const TTreeNode current = selected();
    const long long row = current ? rowOf(current) : -1;
    const Move move = moveOf(event->key());
    if (move != Move::None) {
        // A page keeps one row of the old sight in the new one, as paging through text does.
        const long long page = std::max(1, wholeRowsInSight() - 1);
        const long long target = targetRow(move, row, rows, page);
        setCurrentPosition(FRows->positionOfRow(static_cast<std::size_t>(target)));
        event->accept();
        return;
    }
    if (!isTreeKey(event->key())) {
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    if (!current) {
        // The first tree key only picks a row to act on.
        setCurrentPosition(FRows->positionOfRow(0));
        event->accept();
        return;
    }
    foldByKey(current, event->key());
    event->accept();
}

void TJSONTreeView::foldByKey(TTreeNode current, int key) {
    const std::size_t pos = positionOf(current);
    const bool hasChildren = current.Count() > 0;
    switch (key) {
    // Under a filter nothing folds: Left goes up, Right down to a child in sight.
    case Qt::Key_Left:
        if (hasChildren && FRows->isExpanded(pos) && !FRows->filtered())
            setExpandedAt(pos, false);
        else if (const TTreeNode parent = current.parent())
            setCurrentPosition(positionOf(parent));
        break;
    case Qt::Key_Right:
        if (hasChildren && !FRows->showsChildren(pos))
            setExpandedAt(pos, true);
        else if (hasChildren)
            setCurrentPosition(FRows->nextShown(pos));
        break;
    case Qt::Key_Plus:
        setExpandedAt(pos, true);
        break;
    case Qt::Key_Minus:
        setExpandedAt(pos, false);
        break;
    case Qt::Key_Asterisk:
        expandSubtree(current);
        break;
    default:
        break;
    }
}

void TJSONTreeView::mousePressEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    const TTreeNode node = nodeAt(at);
    if (!node || event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    const std::size_t pos = positionOf(node);
    const int branchLeft = node.level() * FIndent - horizontalScrollBar()->value();
    const bool onBranch = at.x() >= branchLeft && at.x() < branchLeft + FIndent;
    if (onBranch && node.Count() > 0)
        setExpandedAt(pos, !FRows->isExpanded(pos));
    else
        setCurrentPosition(pos);
    event->accept();
}

void TJSONTreeView::mouseReleaseEvent(QMouseEvent* event) {
    // The press did the work; a release over a row is still the view's.
    if (nodeAt(event->position().toPoint()))
        event->accept();
    else
        QAbstractScrollArea::mouseReleaseEvent(event);
}

void TJSONTreeView::mouseDoubleClickEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    const TTreeNode node = nodeAt(at);
    if (!node || event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mouseDoubleClickEvent(event);
        return;
    }
    const std::size_t pos = positionOf(node);
    const int branchLeft = node.level() * FIndent - horizontalScrollBar()->value();
    // The double click stands for the pair's second press: on the indicator it toggles as the
    // first press did.
    if (at.x() >= branchLeft && at.x() < branchLeft + FIndent)
        setExpandedAt(pos, !FRows->isExpanded(pos));
    else {
        setCurrentPosition(pos);
        if (node.Count() > 0)
            setExpandedAt(pos, !FRows->isExpanded(pos));
    }
    event->accept();
}

void TJSONTreeView::focusInEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusInEvent(event);
    showCurrentRowWhenFocused();
    viewport()->update();
    if (event->reason() == Qt::PopupFocusReason) {
        notifyAccessibleFocusBack();
        return;
    }
    // Qt announces the view itself only after this handler, and a screen reader stays on what
    // was announced last: the current row follows, once the event is done.
    QMetaObject::invokeMethod(this, &TJSONTreeView::notifyAccessibleFocus, Qt::QueuedConnection);
}

void TJSONTreeView::keyReleaseEvent(QKeyEvent* event) {
    QAbstractScrollArea::keyReleaseEvent(event);
    if (!event->isAutoRepeat())
        notifyAccessibleFocusBackOnce();
}

void TJSONTreeView::focusOutEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusOutEvent(event);
    FFocusBackPending = false;
    // Left for another control: what a command did is not told on coming back. (A menu of the
    // view's own keeps it: a command chosen there is told when the focus returns.)
    if (event->reason() != Qt::PopupFocusReason)
        FAccessibleNote.clear();
    viewport()->update();
}

void TJSONTreeView::showCurrentRowWhenFocused() {
    // A focused tree with no current row shows nothing of where the keys will act: the first
    // row becomes current, as the first arrow key would make it.
    if (hasFocus() && FCurrentId == 0 && FRows->RowCount() > 0)
        setCurrentPosition(FRows->positionOfRow(0));
}
