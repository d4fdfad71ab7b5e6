#include "halvo/widgets/grid_export.h"

#include "halvo/text/text_utils.h"

#include <algorithm>
#include <iterator>
#include <utility>

namespace halvo::widgets {

namespace {

bool breaksTsv(QChar c) {
    return c == u'\t' || c == u'\r' || c == u'\n';
}

bool isNumberDigit(QChar c) {
    const char16_t u = c.unicode();
    return (u >= u'0' && u <= u'9') || (u >= 0x0660 && u <= 0x0669) || (u >= 0x06F0 && u <= 0x06F9);
}

// [+-] digits, the digits maybe grouped by ',' or U+066C and maybe followed by '.' or U+066B and
// more digits; ASCII, Arabic-Indic and Persian digits alike.
bool isPlainNumber(QStringView text) {
    qsizetype at = 0;
    if (at < text.size() && (text[at] == u'+' || text[at] == u'-'))
        ++at;
    if (at == text.size() || !isNumberDigit(text[at]))
        return false;
    bool fraction = false;
    while (at < text.size()) {
        const QChar c = text[at++];
        if (isNumberDigit(c))
            continue;
        const bool group = c == u',' || c == QChar(0x066C);
        const bool point = c == u'.' || c == QChar(0x066B);
        if ((!group && !point) || fraction) // nothing but digits after the point
            return false;
        if (at == text.size() || !isNumberDigit(text[at]))
            return false;
        fraction = point;
    }
    return true;
}

bool startsFormula(QChar c) {
    return c == u'=' || c == u'+' || c == u'-' || c == u'@';
}

// What readers may drop before they look at a cell: spaces and controls (which the file writes as
// spaces, tab, CR and LF aside).
bool isLeadingBlank(QChar c) {
    return c == u' ' || halvo::text::isC0C1Control(c.unicode());
}

// Controls that a file keeps as they are: CSV quotes tabs and line breaks, and TSV has made them
// spaces before this looks.
bool keptControl(char16_t u) {
    return u == u'\t' || u == u'\r' || u == u'\n';
}

bool changesControls(QStringView cell) {
    return std::any_of(cell.begin(), cell.end(), [](QChar c) {
        const char16_t u = c.unicode();
        return (halvo::text::isC0C1Control(u) && !keptControl(u)) || halvo::text::isBidiControl(u);
    });
}

// Whether a spreadsheet could run the cell: after any leading blanks it starts with a formula's
// first character and is not a plain number.
bool couldRun(QStringView cell) {
    const auto first = std::find_if_not(cell.begin(), cell.end(), isLeadingBlank);
    if (first == cell.end() || !startsFormula(*first))
        return false;
    return !isPlainNumber(cell.sliced(first - cell.begin()));
}

// The cell as a file gets it, when it differs from the grid's text (see the header).
bool makeSafe(QStringView cell, QString& safe) {
    const bool controls = changesControls(cell);
    const bool apostrophe = couldRun(cell);
    if (!controls && !apostrophe)
        return false;
    safe.clear();
    if (apostrophe)
        safe += u'\'';
    for (const QChar c : cell) {
        const char16_t u = c.unicode();
        safe += halvo::text::isC0C1Control(u) && !keptControl(u) ? QChar(u' ') : c;
    }
    if (controls)
        safe = halvo::text::withVisibleControls(safe, halvo::text::ControlMarks::Bidi);
    return true;
}

void appendTsvCell(QString& out, QStringView grid) {
    QString safe;
    const QStringView cell = makeSafe(grid, safe) ? QStringView(safe) : grid;
    if (std::none_of(cell.begin(), cell.end(), breaksTsv)) {
        out += cell;
        return;
    }
    for (QChar c : cell)
        out += breaksTsv(c) ? QChar(u' ') : c;
}

bool isPadding(QChar c) {
    return c == u' ' || c == u'\t';
}

bool needsQuotes(QStringView cell) {
    if (cell.isEmpty())
        return false;
    if (isPadding(cell.front()) || isPadding(cell.back()) || cell.front() == QChar(0xFEFF))
        return true;
    return std::any_of(cell.begin(), cell.end(),
                       [](QChar c) { return c == u',' || c == u'"' || c == u'\r' || c == u'\n'; });
}

void appendCsvCell(QString& out, QStringView grid) {
    QString safe;
    const QStringView cell = makeSafe(grid, safe) ? QStringView(safe) : grid;
    if (!needsQuotes(cell)) {
        out += cell;
        return;
    }
    out += u'"';
    for (QChar c : cell) {
        if (c == u'"')
            out += u'"';
        out += c;
    }
    out += u'"';
}

std::vector<int> sortedUnique(std::vector<int> values) {
    std::sort(values.begin(), values.end());
    values.erase(std::unique(values.begin(), values.end()), values.end());
    return values;
}

int positionIn(const std::vector<int>& sorted, int value) {
    return static_cast<int>(
        std::distance(sorted.begin(), std::lower_bound(sorted.begin(), sorted.end(), value)));
}

} // namespace

QString tsvText(const TCellBlock& block) {
    QString out;
    for (int row = 0; row < block.rows; ++row) {
        for (int column = 0; column < block.columns; ++column) {
            if (column > 0)
                out += u'\t';
            appendTsvCell(out, block.text(row, column));
        }
        out += u'\n';
    }
    return out;
}

QByteArray csvBytes(const TCellBlock& block) {
    QByteArray out;
    QString line;
    // Line by line, so that a large table is never held as UTF-16 and UTF-8 at once.
    for (int row = 0; row < block.rows; ++row) {
        line.clear();
        for (int column = 0; column < block.columns; ++column) {
            if (column > 0)
                line += u',';
            appendCsvCell(line, block.text(row, column));
        }
        line += u"\r\n";
        out += line.toUtf8();
    }
    return out;
}

TCellBlock blockOfRows(const std::vector<std::vector<QString>>& rows) {
    std::size_t columns = 0;
    for (const std::vector<QString>& row : rows)
        columns = std::max(columns, row.size());
    return {static_cast<int>(rows.size()), static_cast<int>(columns),
            [&rows](int row, int column) -> QStringView {
                const std::vector<QString>& cells = rows[static_cast<std::size_t>(row)];
                if (static_cast<std::size_t>(column) >= cells.size())
                    return {};
                return cells[static_cast<std::size_t>(column)];
            }};
}

TSelectionShape::TSelectionShape(const std::vector<TCellRange>& ranges) {
    std::vector<int> rows;
    std::vector<int> columns;
    for (const TCellRange& range : ranges) {
        if (range.top > range.bottom || range.left > range.right)
            continue;
        for (int row = range.top; row <= range.bottom; ++row)
            rows.push_back(row);
        for (int column = range.left; column <= range.right; ++column)
            columns.push_back(column);
    }
    FRows = sortedUnique(std::move(rows));
    FColumns = sortedUnique(std::move(columns));
    FSelected.assign(FRows.size() * FColumns.size(), false);
    for (const TCellRange& range : ranges) {
        if (range.top > range.bottom || range.left > range.right)
            continue;
        const int left = positionIn(FColumns, range.left);
        const int right = positionIn(FColumns, range.right);
        for (int row = range.top; row <= range.bottom; ++row) {
            const std::size_t first =
                static_cast<std::size_t>(positionIn(FRows, row)) * FColumns.size();
            // Every column from Left to Right is in FColumns, next to each other.
            for (int at = left; at <= right; ++at)
                FSelected[first + static_cast<std::size_t>(at)] = true;
        }
    }
}

bool TSelectionShape::isSelected(int rowAt, int columnAt) const {
    return FSelected[static_cast<std::size_t>(rowAt) * FColumns.size() +
                     static_cast<std::size_t>(columnAt)];
}

TCellBlock selectedBlock(const TSelectionShape& shape,
                         std::function<QStringView(int row, int column)> text) {
    return {static_cast<int>(shape.rows().size()), static_cast<int>(shape.columns().size()),
            [&shape, text = std::move(text)](int rowAt, int columnAt) -> QStringView {
                if (!shape.isSelected(rowAt, columnAt))
                    return {};
                return text(shape.rows()[static_cast<std::size_t>(rowAt)],
                            shape.columns()[static_cast<std::size_t>(columnAt)]);
            }};
}

} // namespace halvo::widgets
