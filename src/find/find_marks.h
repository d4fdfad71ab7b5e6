// The colours of the find bar's matches in a tree view. Fixed rather than taken from the
// palette: a highlight must differ from the selection's and from the base in any theme, and with
// its own text colour its contrast holds whatever the palette is (WCAG AA, 4.5:1 at least).
//
// Error contract: nothing here throws.
#pragma once

#include <QColor>

namespace halvo::find {

struct TFindMarkColours {
    QColor match;   // behind the text of every match in sight
    QColor current; // behind the current match: stronger
    QColor text;    // the text on either
};

inline TFindMarkColours findMarkColours() {
    return {QColor(0xFF, 0xEB, 0x7A), QColor(0xF5, 0x8A, 0x1F), QColor(0x00, 0x00, 0x00)};
}

} // namespace halvo::find
