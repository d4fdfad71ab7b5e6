// The result memo's text store: the added texts, shared and not copied, with an index of their
// lines and of the display rows a long line is cut into, and reading back by rows and by units
// of the whole text. Plain data; nothing here touches the text document. Cannot fail except
// for memory exhaustion.
#pragma once

#include "halvo/widgets/result_memo.h"

#include <QString>
#include <QStringList>

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace halvo::widgets {

// prefix followed by the UTF-8 bytes [from, to) of s in UTF-16, each ill-formed sequence as
// U+FFFD; from and to stand at character starts.
QString utf8Text(const QString& prefix, const std::string& s, qsizetype from, qsizetype to);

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
    qsizetype findBreak(qsizetype from) const;
    qsizetype breakLength(qsizetype at) const {
        return at + 1 < end && this->at(at) == u'\r' && this->at(at + 1) == u'\n' ? 2 : 1;
    }
    qsizetype unitsOf(qsizetype from, qsizetype to) const;
    QString textOf(qsizetype from, qsizetype to) const;
    qsizetype rowEnd(qsizetype from, qsizetype lineEnd) const;
    const LongLine* longLineAt(qsizetype start) const;

    void index();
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

    void append(Item item);
    void totals();

    Row longRow(std::size_t item, const Item::LongLine* line, qsizetype firstIndex,
                std::size_t cut) const;
    // The first row of the line that starts at `start`, its text at `unit`.
    Row lineRow(std::size_t item, qsizetype start, qsizetype unit, qsizetype index) const;

    bool next(Row& row) const;

    // The row with the given index (byRow) or the row whose text holds unit `value` or ends
    // there.
    Row find(bool byRow, qsizetype value) const;

    Row rowAt(qsizetype index) const;
    Row rowOfUnit(qsizetype unit) const;
    QString rowText(const Row& row) const { return items[row.item].textOf(row.from, row.to); }

    QString range(qsizetype from, qsizetype to) const;

    QStringList lines() const;
};

} // namespace halvo::widgets
