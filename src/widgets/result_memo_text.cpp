#include "result_memo_text.h"

#include "halvo/text/qt_units.h"
#include "halvo/text/utf.h"

#include <QChar>
#include <QStringView>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <string_view>
#include <utility>

namespace halvo::widgets {
namespace {

// A line start is kept every so many lines: finding a row walks at most that many lines.
constexpr qsizetype kCheckpointLines = 128;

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

} // namespace

QString utf8Text(const QString& prefix, const std::string& s, qsizetype from, qsizetype to) {
    const std::string_view bytes(s.data() + from, static_cast<std::size_t>(to - from));
    QString text(prefix.size() + static_cast<qsizetype>(text::utf16Capacity(bytes)),
                 Qt::Uninitialized);
    char16_t* const units = text::writableUnitsOf(text);
    std::copy_n(text::unitsOf(prefix).data(), prefix.size(), units);
    text.truncate(prefix.size() +
                  static_cast<qsizetype>(text::utf8ToUtf16(bytes, units + prefix.size())));
    return text;
}

qsizetype TResultMemo::Item::findBreak(qsizetype from) const {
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

qsizetype TResultMemo::Item::unitsOf(qsizetype from, qsizetype to) const {
    return prefixAt(from) + (utf8 ? utf8Units(*utf8, from, to) : to - from);
}

QString TResultMemo::Item::textOf(qsizetype from, qsizetype to) const {
    if (utf8)
        return utf8Text(from == begin ? text : QString(), *utf8, from, to);
    return from == 0 && to == text.size() ? text : text.mid(from, to - from);
}

qsizetype TResultMemo::Item::rowEnd(qsizetype from, qsizetype lineEnd) const {
    const qsizetype limit = from + kDisplayBlock - prefixAt(from);
    return utf8 ? byteRowEnd(*utf8, from, lineEnd, limit) : unitRowEnd(text, from, lineEnd, limit);
}

const TResultMemo::Item::LongLine* TResultMemo::Item::longLineAt(qsizetype start) const {
    const auto it =
        std::lower_bound(longLines.begin(), longLines.end(), start,
                         [](const LongLine& line, qsizetype value) { return line.start < value; });
    return it != longLines.end() && it->start == start ? &*it : nullptr;
}

void TResultMemo::Item::index() {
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

void TResultMemo::Text::append(Item item) {
    item.index();
    items.push_back(std::move(item));
    totals();
}

void TResultMemo::Text::totals() {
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

TResultMemo::Row TResultMemo::Text::longRow(std::size_t item, const Item::LongLine* line,
                                            qsizetype firstIndex, std::size_t cut) const {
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

TResultMemo::Row TResultMemo::Text::lineRow(std::size_t item, qsizetype start, qsizetype unit,
                                            qsizetype index) const {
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

bool TResultMemo::Text::next(Row& row) const {
    const Item& it = items[row.item];
    if (row.to < row.lineEnd) {
        row = longRow(row.item, row.longLine, row.index - static_cast<qsizetype>(row.cut),
                      row.cut + 1);
    } else if (row.lineEnd < it.end) {
        const qsizetype lineUnits = row.longLine ? row.longLine->units : row.units;
        const qsizetype lineUnit =
            row.longLine ? itemUnit[row.item] + row.longLine->unit : row.unit;
        row = lineRow(row.item, row.lineEnd + it.breakLength(row.lineEnd), lineUnit + lineUnits + 1,
                      row.index + 1);
    } else if (row.item + 1 < items.size()) {
        row =
            lineRow(row.item + 1, items[row.item + 1].begin, itemUnit[row.item + 1], row.index + 1);
    } else {
        return false;
    }
    return true;
}

TResultMemo::Row TResultMemo::Text::find(bool byRow, qsizetype value) const {
    const std::vector<qsizetype>& starts = byRow ? itemRow : itemUnit;
    const auto item = static_cast<std::size_t>(
        std::upper_bound(starts.begin(), starts.end() - 1, value) - starts.begin() - 1);
    const Item& it = items[item];
    const qsizetype local = value - starts[item];
    const auto checkpoint = std::upper_bound(
        it.checkpoints.begin(), it.checkpoints.end(), local,
        [byRow](qsizetype v, const Item::Checkpoint& c) { return v < (byRow ? c.row : c.unit); });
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

TResultMemo::Row TResultMemo::Text::rowAt(qsizetype index) const {
    return find(true, std::clamp<qsizetype>(index, 0, rows() - 1));
}

TResultMemo::Row TResultMemo::Text::rowOfUnit(qsizetype unit) const {
    return find(false, std::clamp<qsizetype>(unit, 0, units()));
}

QString TResultMemo::Text::range(qsizetype from, qsizetype to) const {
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

QStringList TResultMemo::Text::lines() const {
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

} // namespace halvo::widgets
