#include "halvo/widgets/result_memo.h"

#include "halvo/text/utf.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QClipboard>
#include <QEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextBoundaryFinder>
#include <QTextCursor>
#include <QTimer>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <limits>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace halvo::widgets {
namespace {

// Marks a document block that continues the display row or line of the block before it.
constexpr int kContinuation = 1;

// The text document takes these characters for the end of a block whatever the cursor is told,
// so they cannot stand inside a block's text. A block that follows one is marked with its
// index here (plus kSeparatorBase), and reading the lines back puts the character in again.
constexpr char16_t kBlockSeparators[] = {0x2029, 0xFDD0, 0xFDD1};
constexpr int kSeparatorBase = 2;

// A line start is kept every so many lines: finding a row walks at most that many lines.
constexpr qsizetype kCheckpointLines = 128;

int separatorIndex(QChar c) {
    for (int i = 0; i < static_cast<int>(std::size(kBlockSeparators)); ++i)
        if (c.unicode() == kBlockSeparators[i])
            return i;
    return -1;
}

// The character that stands between a block and the one before it when a line is read back:
// nothing for a display cut, LF for a new line, or the separator the block was cut at.
std::optional<QChar> joinBefore(int userState) {
    if (userState == kContinuation)
        return std::nullopt;
    if (userState >= kSeparatorBase &&
        userState < kSeparatorBase + static_cast<int>(std::size(kBlockSeparators)))
        return QChar(kBlockSeparators[userState - kSeparatorBase]);
    return QLatin1Char('\n');
}

bool startsRow(int userState) {
    return userState == kContinuation || userState < kSeparatorBase;
}

bool keepsCharacter(char32_t c) {
    if (c == 0x200C || c == 0x200D)
        return false;
    const QChar::Category category = QChar::category(c);
    return category != QChar::Mark_NonSpacing && category != QChar::Mark_SpacingCombining &&
           category != QChar::Mark_Enclosing;
}

// A cut before text[at] keeps a character whole: not inside a surrogate pair and not before a
// combining mark or a joiner, which belong to the character before them.
bool cutKeepsCharacter(const QString& text, qsizetype at) {
    const QChar c = text.at(at);
    return !c.isLowSurrogate() && keepsCharacter(c.unicode());
}

bool cutsNaturally(char16_t before) {
    return before == u',' || before == u' ' || before == u';' || before == u'}' || before == u']' ||
           before == u'>';
}

// Where to end the display row that starts at `from` in a line ending at `end`: after a
// separator near the limit when there is one, so wrapping looks natural, else at the limit.
qsizetype unitRowEnd(const QString& text, qsizetype from, qsizetype end, qsizetype limit) {
    if (limit >= end)
        return end;
    for (qsizetype at = limit; at > limit - 512 && at > from; --at)
        if (cutsNaturally(text.at(at - 1).unicode()) && cutKeepsCharacter(text, at))
            return at;
    qsizetype at = limit;
    while (at > from + 1 && !cutKeepsCharacter(text, at))
        --at;
    return at;
}

const std::uint8_t* bytesOf(const std::string& s) {
    return reinterpret_cast<const std::uint8_t*>(s.data());
}

bool isContinuationByte(std::uint8_t b) {
    return b >= 0x80 && b <= 0xBF;
}

// The character that starts at p: a line start comes after CR or LF, and the decoder never takes
// a byte other than 0x80..0xBF into a sequence it has started, so every byte outside that range
// starts a character of the whole text's decoding, and a slice cut there decodes the same.
char32_t characterAt(const std::uint8_t* p, const std::uint8_t* end) {
    if (*p < 0x80)
        return *p;
    return text::decodeUtf8Char(p, end);
}

// unitRowEnd in bytes, so that a row has at most `limit - from` units.
qsizetype byteRowEnd(const std::string& s, qsizetype from, qsizetype end, qsizetype limit) {
    if (limit >= end)
        return end;
    const std::uint8_t* p = bytesOf(s);
    const std::uint8_t* stop = p + end;
    for (qsizetype at = limit; at > limit - 512 && at > from; --at)
        if (p[at - 1] < 0x80 && cutsNaturally(p[at - 1]) &&
            keepsCharacter(characterAt(p + at, stop)))
            return at;
    for (qsizetype at = limit; at > from + 1; --at)
        if (!isContinuationByte(p[at]) && keepsCharacter(characterAt(p + at, stop)))
            return at;
    // Only continuation bytes or marks near the limit: the last character start within it.
    const std::uint8_t* q = p + from;
    qsizetype last = -1;
    while (q < p + limit) {
        if (q > p + from)
            last = q - p;
        if (*q < 0x80)
            ++q;
        else
            text::decodeUtf8Char(q, stop);
    }
    if (q == p + limit)
        last = limit;
    return last > from ? last : end;
}

qsizetype utf8Units(const std::string& s, qsizetype from, qsizetype to) {
    const std::uint8_t* p = bytesOf(s) + from;
    const std::uint8_t* end = bytesOf(s) + to;
    qsizetype units = 0;
    while (p < end) {
        // Eight ASCII bytes at a time: a reply is mostly ASCII.
        std::uint64_t word = 0;
        if (end - p >= 8 && (std::memcpy(&word, p, 8), (word & 0x8080808080808080U) == 0)) {
            p += 8;
            units += 8;
        } else if (*p < 0x80) {
            ++p;
            ++units;
        } else {
            units += text::decodeUtf8Char(p, end) > 0xFFFF ? 2 : 1;
        }
    }
    return units;
}

QString utf8Text(const QString& prefix, const std::string& s, qsizetype from, qsizetype to) {
    const std::string_view bytes(s.data() + from, static_cast<std::size_t>(to - from));
    QString text(prefix.size() + static_cast<qsizetype>(text::utf16Capacity(bytes)),
                 Qt::Uninitialized);
    auto* units = reinterpret_cast<char16_t*>(text.data());
    std::copy_n(reinterpret_cast<const char16_t*>(prefix.utf16()), prefix.size(), units);
    text.truncate(prefix.size() +
                  static_cast<qsizetype>(text::utf8ToUtf16(bytes, units + prefix.size())));
    return text;
}

} // namespace

// One added text (or a stretch of one, once the user has edited around it) and the index of its
// lines. Offsets are in the source's own units: QChars of text, or bytes of utf8.
struct TResultMemo::Item {
    QString text; // the text, or the prefix that stands before utf8's first line
    std::shared_ptr<const std::string> utf8;
    qsizetype begin = 0;
    qsizetype end = 0;
    bool joinsPrevious = false; // continues the line before instead of starting one

    struct Checkpoint {
        qsizetype at, row, unit; // a line start, the rows and units of the item before it
    };
    struct Cut {
        qsizetype at, unit; // where a display row starts inside a long line
    };
    struct LongLine {
        qsizetype start, end, unit, units; // unit: where it starts in the item's text
        std::vector<Cut> cuts;
    };
    std::vector<Checkpoint> checkpoints;
    std::vector<LongLine> longLines; // lines of more than one display row, by start
    qsizetype rows = 0;
    qsizetype units = 0;

    qsizetype prefixAt(qsizetype from) const { return utf8 && from == begin ? text.size() : 0; }
    char16_t at(qsizetype i) const {
        return utf8 ? static_cast<char16_t>(
                          static_cast<unsigned char>((*utf8)[static_cast<std::size_t>(i)]))
                    : text.at(i).unicode();
    }
    // The first CR or LF at or after from, or end.
    qsizetype findBreak(qsizetype from) const {
        if (utf8) {
            const char* p = utf8->data();
            const auto* lf = static_cast<const char*>(
                std::memchr(p + from, '\n', static_cast<std::size_t>(end - from)));
            const qsizetype to = lf ? lf - p : end;
            const auto* cr = static_cast<const char*>(
                std::memchr(p + from, '\r', static_cast<std::size_t>(to - from)));
            return cr ? cr - p : to;
        }
        const QStringView view = QStringView(text).sliced(from, end - from);
        const qsizetype lf = view.indexOf(QLatin1Char('\n'));
        const qsizetype to = lf < 0 ? view.size() : lf;
        const qsizetype cr = view.first(to).indexOf(QLatin1Char('\r'));
        return from + (cr < 0 ? to : cr);
    }
    qsizetype breakLength(qsizetype at) const {
        return at + 1 < end && this->at(at) == u'\r' && this->at(at + 1) == u'\n' ? 2 : 1;
    }
    qsizetype unitsOf(qsizetype from, qsizetype to) const {
        return prefixAt(from) + (utf8 ? utf8Units(*utf8, from, to) : to - from);
    }
    QString textOf(qsizetype from, qsizetype to) const {
        if (utf8)
            return utf8Text(from == begin ? text : QString(), *utf8, from, to);
        return from == 0 && to == text.size() ? text : text.mid(from, to - from);
    }
    qsizetype rowEnd(qsizetype from, qsizetype lineEnd) const {
        const qsizetype limit = from + kDisplayBlock - prefixAt(from);
        return utf8 ? byteRowEnd(*utf8, from, lineEnd, limit)
                    : unitRowEnd(text, from, lineEnd, limit);
    }
    const LongLine* longLineAt(qsizetype start) const {
        const auto it = std::lower_bound(
            longLines.begin(), longLines.end(), start,
            [](const LongLine& line, qsizetype value) { return line.start < value; });
        return it != longLines.end() && it->start == start ? &*it : nullptr;
    }

    void index() {
        checkpoints.clear();
        longLines.clear();
        rows = 0;
        units = 0;
        qsizetype pos = begin;
        for (qsizetype line = 0;; ++line) {
            if (line % kCheckpointLines == 0)
                checkpoints.push_back({pos, rows, units});
            const qsizetype lineEnd = findBreak(pos);
            const qsizetype first = rowEnd(pos, lineEnd);
            if (first == lineEnd) {
                ++rows;
                units += unitsOf(pos, lineEnd);
            } else {
                LongLine longLine{pos, lineEnd, units, 0, {}};
                qsizetype from = pos;
                qsizetype to = first;
                qsizetype lineUnits = 0;
                while (true) {
                    lineUnits += unitsOf(from, to);
                    ++rows;
                    if (to == lineEnd)
                        break;
                    longLine.cuts.push_back({to, units + lineUnits});
                    from = to;
                    to = rowEnd(from, lineEnd);
                }
                longLine.units = lineUnits;
                units += lineUnits;
                longLines.push_back(std::move(longLine));
            }
            if (lineEnd == end)
                break;
            ++units; // the LF that joins the next line
            pos = lineEnd + breakLength(lineEnd);
        }
    }
};

// A display row: one cut of one line of one item.
struct TResultMemo::Row {
    std::size_t item = 0;
    qsizetype index = 0; // in the whole text
    qsizetype unit = 0;  // where its text starts in the whole text
    qsizetype units = 0;
    qsizetype lineStart = 0, lineEnd = 0, from = 0, to = 0;
    const Item::LongLine* longLine = nullptr;
    std::size_t cut = 0; // 0 for a line's first row, k for the row that starts at cuts[k - 1]
    bool continuation = false;
};

// The added texts, indexed, and the rows and units of the whole.
class TResultMemo::Text {
public:
    std::vector<Item> items;
    std::vector<qsizetype> itemRow;  // the first row of each item, then the rows of all
    std::vector<qsizetype> itemUnit; // where each item's text starts, then the units of all

    qsizetype rows() const { return itemRow.empty() ? 0 : itemRow.back(); }
    qsizetype units() const { return itemUnit.empty() ? 0 : itemUnit.back(); }
    bool empty() const { return items.empty(); }

    void append(Item item) {
        item.index();
        items.push_back(std::move(item));
        totals();
    }
    void totals() {
        itemRow.assign(1, 0);
        itemUnit.clear();
        qsizetype unit = 0;
        for (std::size_t i = 0; i < items.size(); ++i) {
            if (i > 0 && !items[i].joinsPrevious)
                ++unit; // the LF that starts the item's line
            itemUnit.push_back(unit);
            itemRow.push_back(itemRow.back() + items[i].rows);
            unit += items[i].units;
        }
        itemUnit.push_back(unit);
    }

    Row longRow(std::size_t item, const Item::LongLine* line, qsizetype firstIndex,
                std::size_t cut) const {
        const Item& it = items[item];
        Row row;
        row.item = item;
        row.longLine = line;
        row.lineStart = line->start;
        row.lineEnd = line->end;
        row.cut = cut;
        row.index = firstIndex + static_cast<qsizetype>(cut);
        row.from = cut > 0 ? line->cuts[cut - 1].at : line->start;
        row.to = cut < line->cuts.size() ? line->cuts[cut].at : line->end;
        row.unit = itemUnit[item] + (cut > 0 ? line->cuts[cut - 1].unit : line->unit);
        row.units = it.unitsOf(row.from, row.to);
        row.continuation = cut > 0 || (line->start == it.begin && it.joinsPrevious && item > 0);
        return row;
    }
    // The first row of the line that starts at `start`, its text at `unit`.
    Row lineRow(std::size_t item, qsizetype start, qsizetype unit, qsizetype index) const {
        const Item& it = items[item];
        if (const Item::LongLine* line = it.longLineAt(start))
            return longRow(item, line, index, 0);
        Row row;
        row.item = item;
        row.index = index;
        row.unit = unit;
        row.lineStart = row.from = start;
        row.lineEnd = row.to = it.findBreak(start);
        row.units = it.unitsOf(row.from, row.to);
        row.continuation = start == it.begin && it.joinsPrevious && item > 0;
        return row;
    }

    bool next(Row& row) const {
        const Item& it = items[row.item];
        if (row.to < row.lineEnd) {
            row = longRow(row.item, row.longLine, row.index - static_cast<qsizetype>(row.cut),
                          row.cut + 1);
        } else if (row.lineEnd < it.end) {
            const qsizetype lineUnits = row.longLine ? row.longLine->units : row.units;
            const qsizetype lineUnit =
                row.longLine ? itemUnit[row.item] + row.longLine->unit : row.unit;
            row = lineRow(row.item, row.lineEnd + it.breakLength(row.lineEnd),
                          lineUnit + lineUnits + 1, row.index + 1);
        } else if (row.item + 1 < items.size()) {
            row = lineRow(row.item + 1, items[row.item + 1].begin, itemUnit[row.item + 1],
                          row.index + 1);
        } else {
            return false;
        }
        return true;
    }

    // The row with the given index (byRow) or the row whose text holds unit `value` or ends
    // there.
    Row find(bool byRow, qsizetype value) const {
        const std::vector<qsizetype>& starts = byRow ? itemRow : itemUnit;
        const auto item = static_cast<std::size_t>(
            std::upper_bound(starts.begin(), starts.end() - 1, value) - starts.begin() - 1);
        const Item& it = items[item];
        const qsizetype local = value - starts[item];
        const auto checkpoint =
            std::upper_bound(it.checkpoints.begin(), it.checkpoints.end(), local,
                             [byRow](qsizetype v, const Item::Checkpoint& c) {
                                 return v < (byRow ? c.row : c.unit);
                             });
        const Item::Checkpoint& c = *std::prev(checkpoint);
        Row row = lineRow(item, c.at, itemUnit[item] + c.unit, itemRow[item] + c.row);
        while (row.lineEnd < it.end) {
            const qsizetype lineRows =
                row.longLine ? static_cast<qsizetype>(row.longLine->cuts.size()) + 1 : 1;
            const qsizetype lineUnits = row.longLine ? row.longLine->units : row.units;
            const bool beyond = byRow ? local >= row.index - itemRow[item] + lineRows
                                      : local > row.unit - itemUnit[item] + lineUnits;
            if (!beyond)
                break;
            row = lineRow(item, row.lineEnd + it.breakLength(row.lineEnd), row.unit + lineUnits + 1,
                          row.index + lineRows);
        }
        if (!row.longLine)
            return row;
        const auto& cuts = row.longLine->cuts;
        std::size_t cut = 0;
        if (byRow) {
            cut = static_cast<std::size_t>(
                std::min<qsizetype>(value - row.index, static_cast<qsizetype>(cuts.size())));
        } else {
            cut = static_cast<std::size_t>(
                std::upper_bound(cuts.begin(), cuts.end(), local,
                                 [](qsizetype v, const Item::Cut& c) { return v < c.unit; }) -
                cuts.begin());
        }
        return longRow(item, row.longLine, row.index, cut);
    }

    Row rowAt(qsizetype index) const {
        return find(true, std::clamp<qsizetype>(index, 0, rows() - 1));
    }
    Row rowOfUnit(qsizetype unit) const {
        return find(false, std::clamp<qsizetype>(unit, 0, units()));
    }
    QString rowText(const Row& row) const { return items[row.item].textOf(row.from, row.to); }

    QString range(qsizetype from, qsizetype to) const {
        from = std::clamp<qsizetype>(from, 0, units());
        to = std::clamp<qsizetype>(to, from, units());
        QString text;
        if (to == from)
            return text;
        text.reserve(to - from);
        Row row = rowOfUnit(from);
        text.append(QStringView(rowText(row)).mid(from - row.unit));
        qsizetype at = row.unit + row.units; // the unit after what text holds
        while (at < to && next(row)) {
            if (row.unit > at)
                text.append(QLatin1Char('\n'));
            text.append(rowText(row));
            at = row.unit + row.units;
        }
        text.truncate(to - from);
        return text;
    }

    QStringList lines() const {
        QStringList lines;
        if (empty())
            return lines;
        Row row = rowAt(0);
        QString line = rowText(row);
        while (next(row)) {
            if (!row.continuation) {
                lines.append(std::exchange(line, QString()));
            }
            line.append(rowText(row));
        }
        lines.append(line);
        return lines;
    }
};

// The memo's text for assistive technology, by the ranges it asks for, in units of the whole
// text as lines() reads it; the text document holds only the window, so the text interface
// that QPlainTextEdit brings would see only that.
class TResultMemoAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    explicit TResultMemoAccessible(TResultMemo* memo)
        : QAccessibleWidget(memo, QAccessible::EditableText) {}

    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }
    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.multiLine = true;
        s.selectableText = true;
        s.readOnly = memo()->isReadOnly();
        s.editable = !memo()->isReadOnly();
        return s;
    }
    // The value would be the whole text, however long: the text interface gives it by ranges.
    QString text(QAccessible::Text t) const override {
        return t == QAccessible::Value ? QString() : QAccessibleWidget::text(t);
    }

    void selection(int selectionIndex, int* startOffset, int* endOffset) const override {
        *startOffset = *endOffset = 0;
        if (selectionIndex != 0 || selectionCount() == 0)
            return;
        const qsizetype anchor = memo()->anchorUnit();
        const qsizetype caret = memo()->caretUnit();
        *startOffset = toInt(std::min(anchor, caret));
        *endOffset = toInt(std::max(anchor, caret));
    }
    int selectionCount() const override {
        return memo()->anchorUnit() != memo()->caretUnit() ? 1 : 0;
    }
    void addSelection(int startOffset, int endOffset) override {
        setSelection(0, startOffset, endOffset);
    }
    void removeSelection(int selectionIndex) override {
        if (selectionIndex == 0)
            memo()->selectUnits(memo()->caretUnit(), memo()->caretUnit());
    }
    void setSelection(int selectionIndex, int startOffset, int endOffset) override {
        if (selectionIndex == 0)
            memo()->selectUnits(startOffset, endOffset);
    }
    int cursorPosition() const override { return toInt(memo()->caretUnit()); }
    void setCursorPosition(int position) override { memo()->selectUnits(position, position); }
    QString text(int startOffset, int endOffset) const override {
        return memo()->textRange(startOffset, endOffset);
    }
    QString textBeforeOffset(int offset, QAccessible::TextBoundaryType boundaryType,
                             int* startOffset, int* endOffset) const override {
        const auto [start, end] = boundaries(offset, boundaryType);
        if (start <= 0)
            return nothing(startOffset, endOffset);
        return piece(boundaries(start - 1, boundaryType), startOffset, endOffset);
    }
    QString textAfterOffset(int offset, QAccessible::TextBoundaryType boundaryType,
                            int* startOffset, int* endOffset) const override {
        const auto [start, end] = boundaries(offset, boundaryType);
        if (end >= memo()->unitCount())
            return nothing(startOffset, endOffset);
        return piece(boundaries(end, boundaryType), startOffset, endOffset);
    }
    QString textAtOffset(int offset, QAccessible::TextBoundaryType boundaryType, int* startOffset,
                         int* endOffset) const override {
        return piece(boundaries(offset, boundaryType), startOffset, endOffset);
    }
    int characterCount() const override { return toInt(memo()->unitCount()); }
    QRect characterRect(int offset) const override {
        TResultMemo* m = memo();
        m->layOut();
        if (offset < m->FWindowUnit || offset > m->FWindowUnitEnd)
            return QRect();
        QTextCursor cursor(m->document());
        cursor.setPosition(m->positionOfWindowOffset(offset - m->FWindowUnit));
        QRect rect = m->cursorRect(cursor);
        rect.setWidth(std::max(1, m->fontMetrics().averageCharWidth()));
        return QRect(m->viewport()->mapToGlobal(rect.topLeft()), rect.size());
    }
    int offsetAtPoint(const QPoint& point) const override {
        TResultMemo* m = memo();
        m->layOut();
        const QPoint local = m->viewport()->mapFromGlobal(point);
        if (!m->viewport()->rect().contains(local))
            return -1;
        return toInt(m->FWindowUnit + m->windowOffset(m->cursorForPosition(local).position()));
    }
    void scrollToSubstring(int startIndex, int endIndex) override {
        memo()->selectUnits(startIndex, endIndex);
        memo()->ensureCursorVisible();
    }
    QString attributes(int offset, int* startOffset, int* endOffset) const override {
        (void)offset;
        *startOffset = 0;
        *endOffset = characterCount();
        return QString();
    }

private:
    TResultMemo* memo() const { return static_cast<TResultMemo*>(widget()); }
    static int toInt(qsizetype value) {
        return static_cast<int>(std::min<qsizetype>(value, std::numeric_limits<int>::max()));
    }
    static QString nothing(int* startOffset, int* endOffset) {
        *startOffset = *endOffset = -1;
        return QString();
    }
    QString piece(std::pair<qsizetype, qsizetype> range, int* startOffset, int* endOffset) const {
        *startOffset = toInt(range.first);
        *endOffset = toInt(range.second);
        return memo()->textRange(range.first, range.second);
    }

    // The stretch of the given kind that holds the unit at offset. A line is a display row with
    // the LF that ends it: a line of the reply can be hundreds of megabytes.
    std::pair<qsizetype, qsizetype> boundaries(qsizetype offset,
                                               QAccessible::TextBoundaryType type) const {
        TResultMemo* m = memo();
        const qsizetype count = m->unitCount();
        offset = std::clamp<qsizetype>(offset, 0, count);
        if (type == QAccessible::NoBoundary || count == 0)
            return {0, count};
        if (type == QAccessible::CharBoundary) {
            if (offset == count)
                return {count, count};
            const QString around = m->textRange(std::max<qsizetype>(0, offset - 1), offset + 2);
            const qsizetype at = offset == 0 ? 0 : 1;
            if (around.at(at).isLowSurrogate() && at > 0 && around.at(at - 1).isHighSurrogate())
                return {offset - 1, offset + 1};
            if (around.at(at).isHighSurrogate() && at + 1 < around.size() &&
                around.at(at + 1).isLowSurrogate())
                return {offset, offset + 2};
            return {offset, offset + 1};
        }
        const TResultMemo::Text& text = *m->FText;
        TResultMemo::Row row = text.rowOfUnit(offset);
        const qsizetype rowStart = row.unit;
        const qsizetype rowEnd = row.unit + row.units;
        TResultMemo::Row after = row;
        const bool more = text.next(after);
        const bool lineEnds = more && !after.continuation;
        if (type == QAccessible::WordBoundary) {
            // The LF between two lines stands between words as a space does.
            if (offset == rowEnd && lineEnds)
                return {rowEnd, rowEnd + 1};
            const QString rowText = text.rowText(row);
            QTextBoundaryFinder finder(QTextBoundaryFinder::Word, rowText);
            finder.setPosition(offset - rowStart);
            const qsizetype start =
                finder.isAtBoundary() ? finder.position() : finder.toPreviousBoundary();
            finder.setPosition(offset - rowStart);
            qsizetype end = finder.toNextBoundary();
            if (end < 0)
                end = rowText.size();
            return {rowStart + std::max<qsizetype>(0, start), rowStart + end};
        }
        return {rowStart, lineEnds ? rowEnd + 1 : rowEnd};
    }
};

namespace {

QAccessibleInterface* memoAccessible(const QString& key, QObject* object) {
    if (key == QLatin1String(TResultMemo::staticMetaObject.className()) && object->isWidgetType())
        return new TResultMemoAccessible(static_cast<TResultMemo*>(object));
    return nullptr;
}

} // namespace

TResultMemo::TResultMemo(QWidget* parent)
    : QPlainTextEdit(parent), FText(std::make_unique<Text>()) {
    static const bool kFactoryInstalled = [] {
        QAccessible::installFactory(memoAccessible);
        return true;
    }();
    (void)kFactoryInstalled;
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &TResultMemo::scheduleFollow);
    connect(this, &QPlainTextEdit::cursorPositionChanged, this, [this] {
        if (FInternal)
            return;
        onSelectionChanged();
        scheduleFollow();
        // The text box tells of its caret in the document's positions; what the accessible
        // text interface counts in is the whole text.
        if (QAccessible::isActive()) {
            QAccessibleTextCursorEvent event(
                this, static_cast<int>(
                          std::min<qsizetype>(caretUnit(), std::numeric_limits<int>::max())));
            QAccessible::updateAccessibility(&event);
        }
    });
    connect(this, &QPlainTextEdit::selectionChanged, this, &TResultMemo::onSelectionChanged);
    connect(document(), &QTextDocument::contentsChange, this, [this](int, int removed, int added) {
        if (!FInternal && (removed != 0 || added != 0))
            FEdited = true;
    });
}

TResultMemo::~TResultMemo() = default;

void TResultMemo::markEarlier(const QString& when) {
    if (when.isEmpty() || when == FEarlierWhen)
        return;
    if (!isEarlier()) {
        FHadOwnPalette = testAttribute(Qt::WA_SetPalette);
        FPaletteBefore = palette();
    }
    FEarlierWhen = when;
    applyEarlierPalette();
    const QString said = QStringLiteral("Text of the call at ") + when;
    setToolTip(said);
    // Sends QAccessible::DescriptionChanged, so that a screen reader is told.
    setAccessibleDescription(said);
}

void TResultMemo::applyEarlierPalette() {
    QPalette shown = FPaletteBefore;
    const QColor grey = FPaletteBefore.color(QPalette::Disabled, QPalette::Text);
    shown.setColor(QPalette::Active, QPalette::Text, grey);
    shown.setColor(QPalette::Inactive, QPalette::Text, grey);
    FSettingPalette = true;
    setPalette(shown);
    FSettingPalette = false;
}

void TResultMemo::markCurrent() {
    if (!isEarlier())
        return;
    FEarlierWhen.clear();
    FSettingPalette = true;
    setPalette(FHadOwnPalette ? FPaletteBefore : QPalette());
    FSettingPalette = false;
    setToolTip(QString());
    setAccessibleDescription(QString());
}

void TResultMemo::Clear() {
    FPending.clear();
    FText = std::make_unique<Text>();
    FInternal = true;
    clear();
    FInternal = false;
    FWindowFirst = FWindowEnd = FWindowUnit = FWindowUnitEnd = 0;
    FWindowStale = FEdited = FAllSelected = false;
    FFarAnchor = -1;
}

void TResultMemo::add(const QString& text) {
    // Kept as it is (a shared QString, no copy) until the memo is seen or read: a successful call
    // adds the whole reply to a memo that lies under the tree, and the next call usually clears
    // it again unseen.
    FPending.push_back({text, nullptr});
}

void TResultMemo::addUtf8(std::shared_ptr<const std::string> utf8, const QString& prefix) {
    if (!utf8)
        utf8 = std::make_shared<const std::string>();
    FPending.push_back({prefix, std::move(utf8)});
}

void TResultMemo::indexPending() const {
    if (FPending.empty())
        return;
    // Indexing changes nothing that a reader of the memo can tell.
    auto* self = const_cast<TResultMemo*>(this);
    self->writeBack();
    for (Pending& pending : std::exchange(self->FPending, {})) {
        Item item;
        if (!pending.utf8) {
            item.text = std::move(pending.text);
            item.end = item.text.size();
        } else if (pending.text.size() < kDisplayBlock / 2 &&
                   !pending.text.contains(QLatin1Char('\n')) &&
                   !pending.text.contains(QLatin1Char('\r'))) {
            item.text = std::move(pending.text);
            item.end = static_cast<qsizetype>(pending.utf8->size());
            item.utf8 = std::move(pending.utf8);
        } else {
            // A prefix that is a text of its own: the prefix and the reply as one text.
            item.text = utf8Text(pending.text, *pending.utf8, 0,
                                 static_cast<qsizetype>(pending.utf8->size()));
            item.end = item.text.size();
        }
        self->FText->append(std::move(item));
    }
    self->FWindowStale = true;
}

void TResultMemo::layOut() const {
    indexPending();
    if (!FWindowStale)
        return;
    auto* self = const_cast<TResultMemo*>(this);
    self->FWindowStale = false;
    const qsizetype rows = FText->rows();
    self->showRows(std::max<qsizetype>(0, rows - kWindowRows), rows);
    self->FAllSelected = false;
    self->FFarAnchor = -1;
    self->FInternal = true;
    self->moveCursor(QTextCursor::End);
    self->FInternal = false;
    self->verticalScrollBar()->setValue(self->verticalScrollBar()->maximum());
}

qsizetype TResultMemo::rowCount() const {
    indexPending();
    return FText->rows();
}

void TResultMemo::showRows(qsizetype first, qsizetype last) {
    FInternal = true;
    QTextDocument* doc = document();
    // Rows shown are not for undoing; keeping them on the undo stack would hold a second copy.
    doc->setUndoRedoEnabled(false);
    doc->clear();
    QTextCursor cursor(doc);
    cursor.beginEditBlock();
    FWindowUnit = FWindowUnitEnd = 0;
    if (first < last) {
        Row row = FText->rowAt(first);
        FWindowUnit = row.unit;
        for (qsizetype i = first; i < last; ++i) {
            if (i > first) {
                if (!FText->next(row))
                    break;
                cursor.insertBlock();
            }
            cursor.block().setUserState(row.continuation ? kContinuation : -1);
            const QString text = FText->rowText(row);
            qsizetype start = 0;
            for (qsizetype at = 0; at < text.size(); ++at) {
                const int separator = separatorIndex(text.at(at));
                if (separator < 0)
                    continue;
                if (at > start)
                    cursor.insertText(text.mid(start, at - start));
                cursor.insertBlock();
                cursor.block().setUserState(kSeparatorBase + separator);
                start = at + 1;
            }
            if (start < text.size())
                cursor.insertText(start == 0 ? text : text.mid(start));
            FWindowUnitEnd = row.unit + row.units;
        }
    }
    cursor.endEditBlock();
    doc->setUndoRedoEnabled(true);
    FWindowFirst = first;
    FWindowEnd = last;
    FEdited = false;
    FInternal = false;
}

qsizetype TResultMemo::windowOffset(int position) const {
    const QTextDocument* doc = document();
    const QTextBlock target = doc->findBlock(position);
    qsizetype offset = 0;
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
        if (block != doc->begin() && joinBefore(block.userState()))
            ++offset;
        if (block == target)
            return offset + (position - block.position());
        offset += block.length() - 1;
    }
    return offset;
}

int TResultMemo::positionOfWindowOffset(qsizetype offset) const {
    const QTextDocument* doc = document();
    qsizetype at = 0;
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
        if (block != doc->begin() && joinBefore(block.userState())) {
            if (offset <= at)
                return block.position() - 1;
            ++at;
        }
        const qsizetype length = block.length() - 1;
        if (offset <= at + length)
            return block.position() + static_cast<int>(offset - at);
        at += length;
    }
    return doc->characterCount() - 1;
}

qsizetype TResultMemo::caretUnit() const {
    layOut();
    return FWindowUnit + windowOffset(textCursor().position());
}

qsizetype TResultMemo::anchorUnit() const {
    layOut();
    if (FAllSelected)
        return 0;
    if (FFarAnchor >= 0)
        return FFarAnchor;
    return FWindowUnit + windowOffset(textCursor().anchor());
}

qsizetype TResultMemo::unitCount() const {
    indexPending();
    const_cast<TResultMemo*>(this)->writeBack();
    return FText->units();
}

QString TResultMemo::textRange(qsizetype from, qsizetype to) const {
    indexPending();
    const_cast<TResultMemo*>(this)->writeBack();
    return FText->range(from, to);
}

void TResultMemo::selectUnits(qsizetype anchor, qsizetype position) {
    layOut();
    writeBack();
    const qsizetype units = FText->units();
    anchor = std::clamp<qsizetype>(anchor, 0, units);
    position = std::clamp<qsizetype>(position, 0, units);
    if (!FText->empty() && (position < FWindowUnit || position > FWindowUnitEnd))
        moveWindowTo(FText->rowOfUnit(position).index);
    placeSelection(anchor, position);
}

// The part of a selection that lies in the window; an anchor beyond it is kept aside.
void TResultMemo::placeSelection(qsizetype anchor, qsizetype position) {
    FInternal = true;
    const int anchorAt =
        positionOfWindowOffset(std::clamp(anchor, FWindowUnit, FWindowUnitEnd) - FWindowUnit);
    QTextCursor cursor(document());
    cursor.setPosition(anchorAt);
    cursor.setPosition(
        positionOfWindowOffset(std::clamp(position, FWindowUnit, FWindowUnitEnd) - FWindowUnit),
        QTextCursor::KeepAnchor);
    setTextCursor(cursor);
    FInternal = false;
    FAllSelected = false;
    FFarAnchor = anchor < FWindowUnit || anchor > FWindowUnitEnd ? anchor : -1;
    FFarAnchorPosition = anchorAt;
}

void TResultMemo::moveWindowTo(qsizetype row, bool toEnd) {
    const qsizetype anchor = anchorUnit();
    const qsizetype caret = caretUnit();
    const QTextBlock top = firstVisibleBlock();
    const qsizetype topUnit = FWindowUnit + windowOffset(top.isValid() ? top.position() : 0);
    const int topLine = verticalScrollBar()->value() - (top.isValid() ? top.firstLineNumber() : 0);
    const bool allSelected = FAllSelected;
    writeBack();
    const qsizetype rows = FText->rows();
    const qsizetype first = toEnd
                                ? std::max<qsizetype>(0, rows - kWindowRows)
                                : std::clamp<qsizetype>(row - kWindowRows / 2, 0,
                                                        std::max<qsizetype>(0, rows - kWindowRows));
    showRows(first, std::min(rows, first + kWindowRows));
    placeSelection(anchor, caret);
    if (allSelected) {
        FInternal = true;
        selectAll();
        FInternal = false;
        FAllSelected = true;
    }
    if (toEnd)
        return;
    if (topUnit >= FWindowUnit && topUnit <= FWindowUnitEnd) {
        const QTextBlock block =
            document()->findBlock(positionOfWindowOffset(topUnit - FWindowUnit));
        verticalScrollBar()->setValue(block.firstLineNumber() + std::max(0, topLine));
    }
}

void TResultMemo::scheduleFollow() {
    if (FInternal || FFollowScheduled)
        return;
    FFollowScheduled = true;
    QTimer::singleShot(0, this, &TResultMemo::followView);
}

// Moves the window on when what is in sight comes near one of its ends, so that scrolling and
// the caret find rows on both sides.
void TResultMemo::followView() {
    FFollowScheduled = false;
    if (FInternal || FWindowStale || !FPending.empty())
        return;
    // A drag holds the text box's own state of the press; the window moves on at the release.
    if (QGuiApplication::mouseButtons() != Qt::NoButton)
        return;
    const qsizetype rows = FText->rows();
    if (FWindowFirst == 0 && FWindowEnd >= rows)
        return;
    const QTextBlock top = firstVisibleBlock();
    qsizetype topRow = FWindowFirst;
    for (QTextBlock block = document()->begin(); block.isValid() && block != top;
         block = block.next())
        if (block.next().isValid() && startsRow(block.next().userState()))
            ++topRow;
    const qsizetype margin = kWindowRows / 4;
    if ((FWindowFirst > 0 && topRow < FWindowFirst + margin) ||
        (FWindowEnd < rows && topRow > FWindowEnd - margin))
        moveWindowTo(topRow);
}

void TResultMemo::writeBack() {
    if (!FEdited)
        return;
    FEdited = false;
    Text& text = *FText;
    const QString edited = textBetween(0, document()->characterCount() - 1);
    std::vector<Item> items;
    bool joins = false;
    if (!text.empty() && FWindowFirst > 0) {
        const Row first = text.rowAt(FWindowFirst);
        const Item& item = text.items[first.item];
        items.assign(text.items.begin(),
                     text.items.begin() + static_cast<std::ptrdiff_t>(first.item));
        if (first.from != item.begin) {
            Item head = item;
            qsizetype end = first.from;
            if (!first.continuation) {
                // Before the line break that ends the line before.
                end = first.lineStart - 1;
                if (end > item.begin && item.at(end) == u'\n' && item.at(end - 1) == u'\r')
                    --end;
            }
            head.end = end;
            head.index();
            items.push_back(std::move(head));
        }
        joins = first.continuation;
    }
    qsizetype typedRows = 0;
    if (!text.empty() || !edited.isEmpty()) {
        Item typed;
        typed.text = edited;
        typed.end = edited.size();
        typed.joinsPrevious = joins;
        typed.index();
        typedRows = typed.rows;
        items.push_back(std::move(typed));
    }
    if (!text.empty() && FWindowEnd < text.rows()) {
        const Row last = text.rowAt(FWindowEnd);
        const Item& item = text.items[last.item];
        std::size_t rest = last.item;
        if (last.from != item.begin) {
            Item tail = item;
            if (tail.utf8)
                tail.text.clear(); // the prefix stands before the item's first line only
            tail.begin = last.from;
            tail.joinsPrevious = last.continuation;
            tail.index();
            items.push_back(std::move(tail));
            ++rest;
        }
        items.insert(items.end(), text.items.begin() + static_cast<std::ptrdiff_t>(rest),
                     text.items.end());
    }
    text.items = std::move(items);
    text.totals();
    // The document still holds the typed text, which starts where the window did; the window's
    // rows are those the typed text now makes.
    FWindowEnd = FWindowFirst + typedRows;
}

void TResultMemo::replaceAllForEdit() {
    FPending.clear();
    FText = std::make_unique<Text>();
    Item empty;
    FText->append(std::move(empty));
    showRows(0, 1);
    FAllSelected = false;
    FFarAnchor = -1;
}

void TResultMemo::onSelectionChanged() {
    if (FInternal)
        return;
    const QTextCursor cursor = textCursor();
    if (FAllSelected &&
        (cursor.selectionStart() != 0 || cursor.selectionEnd() != document()->characterCount() - 1))
        FAllSelected = false;
    if (FFarAnchor >= 0 && cursor.anchor() != FFarAnchorPosition)
        FFarAnchor = -1;
}

bool TResultMemo::event(QEvent* event) {
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::ShortcutOverride:
    case QEvent::FocusIn:
    case QEvent::InputMethod:
    case QEvent::ContextMenu:
        layOut();
        break;
    case QEvent::PaletteChange:
        // A palette the form sets while the text is an earlier call's is the one to return to;
        // one that only passes down from the window leaves the grey in place.
        if (isEarlier() && !FSettingPalette &&
            palette().color(QPalette::Active, QPalette::Text) !=
                FPaletteBefore.color(QPalette::Disabled, QPalette::Text)) {
            FHadOwnPalette = testAttribute(Qt::WA_SetPalette);
            FPaletteBefore = palette();
            applyEarlierPalette();
        }
        break;
    default:
        break;
    }
    const bool handled = QPlainTextEdit::event(event);
    // The text box repaints only its cursor when the focus comes or goes; the frame needs the
    // whole edge.
    if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)
        viewport()->update();
    return handled;
}

namespace {

bool editsText(const QKeyEvent* event) {
    if (event->matches(QKeySequence::Cut) || event->matches(QKeySequence::Paste))
        return true;
    switch (event->key()) {
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return true;
    default:
        break;
    }
    const QString text = event->text();
    return !text.isEmpty() && text.at(0).isPrint() &&
           !(event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier));
}

} // namespace

void TResultMemo::keyPressEvent(QKeyEvent* event) {
    layOut();
    const qsizetype rows = FText->rows();
    if (event->matches(QKeySequence::SelectAll)) {
        QPlainTextEdit::keyPressEvent(event);
        FAllSelected = true;
        FFarAnchor = -1;
        return;
    }
    if (event->matches(QKeySequence::MoveToStartOfDocument) ||
        event->matches(QKeySequence::SelectStartOfDocument)) {
        if (FWindowFirst > 0)
            moveWindowTo(0);
    } else if (event->matches(QKeySequence::MoveToEndOfDocument) ||
               event->matches(QKeySequence::SelectEndOfDocument)) {
        if (FWindowEnd < rows)
            moveWindowTo(rows, true);
    } else if (FAllSelected && !isReadOnly() && editsText(event)) {
        // What replaces a selection of everything replaces all of the text, not the window.
        if (event->matches(QKeySequence::Cut)) {
            QGuiApplication::clipboard()->setText(text());
            replaceAllForEdit();
            event->accept();
            return;
        }
        replaceAllForEdit();
    }
    QPlainTextEdit::keyPressEvent(event);
}

void TResultMemo::paintEvent(QPaintEvent* event) {
    QPlainTextEdit::paintEvent(event);
    if (!hasFocus())
        return;
    // Inside the text area, over its edge: the document's margin keeps the text clear of it.
    QPainter painter(viewport());
    const QRect area = viewport()->rect();
    const QColor colour = palette().color(QPalette::Active, QPalette::Highlight);
    const int w = kFocusFrameWidth;
    painter.fillRect(QRect(area.left(), area.top(), area.width(), w), colour);
    painter.fillRect(QRect(area.left(), area.bottom() - w + 1, area.width(), w), colour);
    painter.fillRect(QRect(area.left(), area.top(), w, area.height()), colour);
    painter.fillRect(QRect(area.right() - w + 1, area.top(), w, area.height()), colour);
}

bool TResultMemo::viewportEvent(QEvent* event) {
    switch (event->type()) {
    case QEvent::Paint:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::DragEnter:
    case QEvent::Drop:
        layOut();
        break;
    case QEvent::MouseButtonRelease:
        scheduleFollow();
        break;
    default:
        break;
    }
    return QPlainTextEdit::viewportEvent(event);
}

QString TResultMemo::textBetween(int from, int to) const {
    QString text;
    const QTextDocument* doc = document();
    for (QTextBlock block = doc->findBlock(from); block.isValid() && block.position() <= to;
         block = block.next()) {
        if (block.position() > from)
            if (const std::optional<QChar> join = joinBefore(block.userState()))
                text.append(*join);
        const int start = std::max(from, block.position()) - block.position();
        const int end = std::min(to, block.position() + block.length() - 1) - block.position();
        if (end > start)
            text.append(QStringView(block.text()).mid(start, end - start));
    }
    return text;
}

QStringList TResultMemo::lines() const {
    layOut();
    const_cast<TResultMemo*>(this)->writeBack();
    return FText->lines();
}

QString TResultMemo::text() const {
    layOut();
    return textRange(0, unitCount());
}

QMimeData* TResultMemo::createMimeDataFromSelection() const {
    layOut();
    auto* data = new QMimeData;
    if (FAllSelected || FFarAnchor >= 0) {
        const qsizetype anchor = anchorUnit();
        const qsizetype caret = caretUnit();
        data->setText(FAllSelected ? text()
                                   : textRange(std::min(anchor, caret), std::max(anchor, caret)));
        return data;
    }
    const QTextCursor cursor = textCursor();
    data->setText(textBetween(cursor.selectionStart(), cursor.selectionEnd()));
    return data;
}

} // namespace halvo::widgets
