// TJSONTreeView: painting and tooltips (geometry and scrolling: jsontreeview_geometry.cpp). The
// width of the rows is learnt as they are painted: measuring millions of texts up front would cost
// more than the load, so the horizontal range grows as wider rows come into sight.
#include "halvo/jsonview/jsontreeview.h"

#include "halvo/tree/tree_rows.h"
#include "jsontreeview_accessible.h"

#include "halvo/text/text_utils.h"

#include <QHelpEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOption>
#include <QToolTip>

#include <algorithm>
#include <utility>

using halvo::jsonview::TTreeNode;
using halvo::tree::TTreeSource;

namespace {

// Room between the branch indicator and the text, and after the text.
constexpr int kTextMargin = 3;

// A row shows at least this many units of its text, whatever the font and the viewport.
constexpr std::size_t kLeastUnitsInSight = 256;
// A tooltip tells a cut-off row in full up to this many units.
constexpr std::size_t kToolTipUnits = 4000;

QString oneLine(QString text) {
    return halvo::jsonview::rowTextAsPainted(std::move(text));
}

} // namespace

// A row is one line: line breaks and tabs inside a string value show as spaces, and every other
// control as its mark, so that nothing received reorders or hides what is read. Screen readers
// are given the same text, so that what they read is what is seen.
QString halvo::jsonview::rowTextAsPainted(QString text) {
    for (QChar& c : text) {
        if (c == u'\n' || c == u'\r' || c == u'\t')
            c = u' ';
    }
    return halvo::text::withVisibleControls(text, halvo::text::ControlMarks::BidiAndC0C1);
}

// Twice what the average character's width gives, up to the right edge of the viewport: a row
// needs no more of its text to be painted, and laying out all of a 300 MB string for one line
// would hold the window for a minute.
std::size_t TJSONTreeView::unitsInSight() const {
    const long long right =
        static_cast<long long>(horizontalScrollBar()->value()) + viewport()->width();
    const int average = std::max(1, fontMetrics().averageCharWidth());
    const auto units = static_cast<std::size_t>(std::max(0LL, right) / average * 2);
    return std::max(kLeastUnitsInSight, units);
}

int TJSONTreeView::textLeft(int level) const {
    return (level + 1) * FIndent + kTextMargin;
}

void TJSONTreeView::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
        // A pixel above and below the line keeps the focus frame off the glyphs.
        FRowHeight = fontMetrics().height() + 2;
        FContentWidth = 0;
        updateScrollBars();
        viewport()->update();
    }
    QAbstractScrollArea::changeEvent(event);
}

void TJSONTreeView::paintEvent(QPaintEvent* event) {
    QPainter painter(viewport());
    const std::size_t rows = FRows->RowCount();
    const std::size_t first = static_cast<std::size_t>(verticalScrollBar()->value());
    if (first >= rows)
        return;
    const int dx = horizontalScrollBar()->value();
    const int width = viewport()->width();
    const QRect exposed = event->rect();
    const QFontMetrics fm = fontMetrics();
    const TTreeSource& source = FItems.source();
    const QPalette::ColorGroup group = hasFocus() ? QPalette::Active : QPalette::Inactive;
    int widest = FContentWidth;
    const halvo::jsonview::TRowMarks& marks = FMarks;
    const halvo::jsonview::TChangeColours changes = halvo::jsonview::changeColours();

    std::size_t pos = FRows->positionOfRow(first);
    for (int y = 0; y < viewport()->height() && pos < source.Count(); y += FRowHeight) {
        const std::size_t here = pos;
        pos = FRows->nextShown(pos);
        if (y + FRowHeight <= exposed.top() || y > exposed.bottom())
            continue;
        const std::uint32_t id = source.idAtDepthFirst(here);
        const int level = static_cast<int>(source.levelOf(id));
        const QString text = oneLine(FItems.textStart(static_cast<int>(here), unitsInSight()));
        const int left = textLeft(level) - dx;
        const int textWidth = fm.horizontalAdvance(text);
        widest = std::max(widest, textLeft(level) + textWidth + kTextMargin);

        const bool current = id == FCurrentId;
        const bool marked = markedAt(here);
        const halvo::json::TJSONRowMark change = changeMarkAt(here);
        const bool changed = change != halvo::json::TJSONRowMark::None;
        const QRect item(left - kTextMargin, y,
                         std::max(width - (left - kTextMargin), textWidth + 2 * kTextMargin),
                         FRowHeight);
        // A match shows as one whether current or not; the current match is the stronger one,
        // and the focus frame still tells the current row. A change shows under neither, by its
        // bar and its words.
        if (marked)
            painter.fillRect(item, here == marks.current ? marks.currentMatch : marks.match);
        else if (current)
            painter.fillRect(item, palette().brush(group, QPalette::Highlight));
        else if (changed)
            painter.fillRect(item, change == halvo::json::TJSONRowMark::Changed ? changes.changed
                                                                                : changes.added);
        if (source.childCountOf(id) > 0 && FIndent > 0) {
            QStyleOption branch;
            branch.initFrom(this);
            branch.rect = QRect(level * FIndent - dx, y, FIndent, FRowHeight);
            branch.state |= QStyle::State_Children;
            if (FRows->showsChildren(here))
                branch.state |= QStyle::State_Open;
            style()->drawPrimitive(QStyle::PE_IndicatorBranch, &branch, &painter, this);
        }
        QColor pen = palette().color(group, current ? QPalette::HighlightedText : QPalette::Text);
        if (marked)
            pen = marks.text;
        else if (changed && !current)
            pen = changes.text;
        painter.setPen(pen);
        painter.drawText(QRect(left, y, textWidth + kTextMargin, FRowHeight),
                         Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
        if (changed) {
            paintChange(painter, item, left + textWidth, here, pen);
            widest = std::max(widest, textLeft(level) + textWidth + changeTagWidth(here));
        }
        if (current && hasFocus()) {
            QStyleOptionFocusRect focus;
            focus.initFrom(this);
            focus.rect = item;
            focus.backgroundColor =
                marked ? marks.currentMatch : palette().color(group, QPalette::Highlight);
            style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &painter, this);
        }
    }
    if (widest > FContentWidth) {
        FContentWidth = widest;
        QScrollBar* h = horizontalScrollBar();
        h->setRange(0, std::max(0, FContentWidth - width));
    }
}

bool TJSONTreeView::viewportEvent(QEvent* event) {
    if (event->type() == QEvent::Resize) {
        // The viewport changes size without the view: the bottom panel's margin, a scroll bar.
        updateScrollBars();
        placeBottomPanel();
    }
    if (event->type() == QEvent::ToolTip) {
        const auto* help = static_cast<QHelpEvent*>(event);
        if (!showToolTip(help->pos(), help->globalPos())) {
            QToolTip::hideText();
            event->ignore();
        }
        return true;
    }
    return QAbstractScrollArea::viewportEvent(event);
}

bool TJSONTreeView::showToolTip(const QPoint& pos, const QPoint& globalPos) {
    const TTreeNode node = nodeAt(pos);
    if (!node)
        return false;
    // Only a text cut off by either edge of the viewport needs telling in full, and a change
    // what it was.
    const int index = node.absoluteIndex();
    const QString change = changeTextAt(static_cast<std::size_t>(index));
    const QString shown = oneLine(FItems.textStart(index, unitsInSight()));
    const int left = textLeft(node.level()) - horizontalScrollBar()->value();
    const int right = left + fontMetrics().horizontalAdvance(shown);
    const bool cut = left < 0 || right > viewport()->width();
    if (!cut && change.isEmpty())
        return false;
    QString text = cut ? oneLine(FItems.textStart(index, kToolTipUnits)) : QString();
    if (!change.isEmpty())
        text += (cut ? QStringLiteral("\n") : QString()) + change;
    QToolTip::showText(globalPos, halvo::text::plainToolTip(text), viewport(), visualRect(node));
    return true;
}
