// TJSONTreeView: what changed since the previous reply, as the rows show it. The comparison
// (halvo/json/json_compare.h) is made by whoever loads the view; the view only reads it, row by
// row as rows are painted or asked for, so that a reply of millions of rows costs nothing more
// here than the rows in sight.
#include "halvo/jsonview/jsontreeview.h"

#include "jsontreeview_accessible.h"

#include "halvo/text/qt_units.h"
#include "halvo/tree/tree_source.h"

#include <QFontMetrics>
#include <QLocale>
#include <QPainter>

#include <algorithm>
#include <utility>

using halvo::json::TJSONChangeKind;
using halvo::json::TJSONChangeMark;
using halvo::json::TJSONChanges;
using halvo::json::TJSONCompareStatus;
using halvo::json::TJSONEarlierValue;
using halvo::json::TJSONRowMark;

namespace {

// Units of an earlier string that a row says: a value that was a whole page is read in the
// earlier reply, not in a tooltip.
constexpr std::size_t kEarlierUnits = 200;
// The bar at a changed row's start, in pixels.
constexpr int kBarWidth = 3;

QString countOf(std::size_t n) {
    return QLocale(QLocale::English, QLocale::UnitedStates).toString(static_cast<qulonglong>(n));
}

QString earlierText(TJSONEarlierValue value) {
    bool cut = false;
    if (value.chars.size() > kEarlierUnits) {
        std::size_t keep = kEarlierUnits;
        // Never half a surrogate pair.
        const char16_t last = value.chars[keep - 1];
        if (last >= 0xD800 && last <= 0xDBFF)
            --keep;
        value.chars = value.chars.substr(0, keep);
        cut = true;
    }
    std::u16string text = halvo::json::earlierValueText(value);
    if (cut)
        text += u'\u2026';
    return halvo::jsonview::rowTextAsPainted(halvo::text::qStringFromUnits(text));
}

} // namespace

halvo::jsonview::TChangeColours halvo::jsonview::changeColours() {
    return {QColor(0xD2, 0xE6, 0xFF), QColor(0xD4, 0xF4, 0xD2), QColor(0x00, 0x00, 0x00),
            QColor(0x1A, 0x56, 0xB8), QColor(0x1E, 0x7B, 0x34)};
}

void TJSONTreeView::setRowChanges(halvo::jsonview::TRowChanges changes) {
    FChanges = std::move(changes);
    // The view as a whole says what the count says, for a screen reader that asks about it.
    setAccessibleDescription(changesSummary());
    viewport()->update();
    Q_EMIT rowChangesChanged();
}

void TJSONTreeView::dropRowChanges() {
    if (!FChanges.changes && FChanges.note.isEmpty())
        return;
    setRowChanges({});
}

TJSONRowMark TJSONTreeView::changeMarkAt(std::size_t pos) const {
    if (!FChanges.changes)
        return TJSONRowMark::None;
    return FChanges.changes->markOf(static_cast<std::uint32_t>(pos));
}

QString TJSONTreeView::changeTextAt(std::size_t pos) const {
    switch (changeMarkAt(pos)) {
    case TJSONRowMark::None:
        return QString();
    case TJSONRowMark::Added:
    case TJSONRowMark::WithinAdded:
        return QStringLiteral("added");
    case TJSONRowMark::Changed:
        break;
    }
    const TJSONChangeMark* mark = FChanges.changes->findMark(static_cast<std::uint32_t>(pos));
    if (!mark)
        return QString();
    return QStringLiteral("was ") + earlierText(FChanges.changes->earlier(mark->earlier));
}

QString TJSONTreeView::changesSummary() const {
    const TJSONChanges* changes = FChanges.changes.get();
    if (!changes)
        return FChanges.note;
    switch (changes->status()) {
    case TJSONCompareStatus::TooLarge:
        return QStringLiteral("Too large to compare with the previous reply");
    case TJSONCompareStatus::EarlierUnreadable:
        return QStringLiteral("The previous reply could not be read to compare");
    case TJSONCompareStatus::Compared:
    case TJSONCompareStatus::TooManyChanges:
        break;
    }
    if (changes->empty())
        return QStringLiteral("No changes since the previous reply");
    QString text = QStringLiteral("%1 changed, %2 added, %3 removed since the previous reply")
                       .arg(countOf(changes->changedCount()), countOf(changes->addedCount()),
                            countOf(changes->removedCount()));
    if (changes->status() == TJSONCompareStatus::TooManyChanges)
        text += QStringLiteral(", too many to mark");
    return text;
}

std::vector<std::uint32_t> TJSONTreeView::changedPositions() const {
    std::vector<std::uint32_t> positions;
    if (!FChanges.changes)
        return positions;
    const std::size_t rows = FItems.source().Count();
    for (const TJSONChangeMark& mark : FChanges.changes->marks()) {
        // A mark's rows are the value's subtree: the value and what is new with it.
        const std::size_t end = std::min<std::size_t>(rows, std::size_t{mark.row} + mark.rows);
        for (std::size_t row = mark.row; row < end; ++row)
            positions.push_back(static_cast<std::uint32_t>(row));
    }
    return positions;
}

QString TJSONTreeView::changeTag(std::size_t pos) const {
    // Below an added row, its own mark says it for all of them.
    if (changeMarkAt(pos) == TJSONRowMark::WithinAdded)
        return QString();
    const QString text = changeTextAt(pos);
    return text.isEmpty() ? text : QStringLiteral("(") + text + QStringLiteral(")");
}

int TJSONTreeView::changeTagWidth(std::size_t pos) const {
    const QString tag = changeTag(pos);
    if (tag.isEmpty())
        return 0;
    return fontMetrics().averageCharWidth() * 2 + fontMetrics().horizontalAdvance(tag) + 3;
}

void TJSONTreeView::paintChange(QPainter& painter, const QRect& item, int textRight,
                                std::size_t pos, const QColor& textColour) const {
    const TJSONRowMark mark = changeMarkAt(pos);
    if (mark == TJSONRowMark::None)
        return;
    const halvo::jsonview::TChangeColours colours = halvo::jsonview::changeColours();
    painter.fillRect(QRect(item.left(), item.top(), kBarWidth, item.height()),
                     mark == TJSONRowMark::Changed ? colours.changedBar : colours.addedBar);
    const QString tag = changeTag(pos);
    if (tag.isEmpty())
        return;
    const int gap = fontMetrics().averageCharWidth() * 2;
    painter.setPen(textColour);
    painter.drawText(QRect(textRight + gap, item.top(), changeTagWidth(pos), item.height()),
                     Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, tag);
}
