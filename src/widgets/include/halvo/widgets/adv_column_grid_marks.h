// Marks that TAdvColumnGrid draws in the cells of one column, after their text: what changed in
// a cell since an earlier fill, told by a shape and a colour (never the colour alone) and a short
// text, and in words for the cell's tooltip and its accessible description. The grid asks for a
// cell's mark only when it paints or describes the cell, handing over the cell's text as it
// stands, so that a mark costs nothing per row that is not in sight.
//
// Error contract: an implementation of markOf throws nothing but std::bad_alloc.
#pragma once

#include <QString>
#include <QStringView>

namespace halvo::widgets {

struct TCellMark {
    enum class Kind {
        None,    // nothing drawn and nothing said
        Same,    // nothing drawn; the words say so
        Up,      // an arrow up
        Down,    // an arrow down
        Changed, // a diamond: another text
        Added,   // a dot: no earlier cell to compare with
    };
    Kind kind = Kind::None;
    // Drawn after the cell's text, cut first when the cell is narrow: "+500 (+0.08%)".
    QString change;
    // Plain text, for the tooltip and the accessible description.
    QString words;
};

class TCellMarks {
public:
    virtual ~TCellMarks() = default;
    // dataRow: 0-based below the header row; text: the cell's whole text.
    virtual TCellMark markOf(int dataRow, QStringView text) const = 0;
    // What the marks say of the table as a whole (rows that are gone), plain text; may be empty.
    virtual QString note() const = 0;
};

} // namespace halvo::widgets
