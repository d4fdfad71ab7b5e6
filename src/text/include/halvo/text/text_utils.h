// Text helpers shared by the window's operations. No failure modes.
#pragma once

#include "halvo/text/visible_controls.h"

#include <QString>

namespace halvo::text {

// Removes the code points U+0000..U+0020 from both ends; nothing inside changes (the rule of
// halvo/text/trim.h, whose form for UTF-8 the network client uses).
QString trimControls(const QString& text);

// Text for a label, tooltip, cell or line of a view: each control that would reorder or hide
// what is read shown as its mark (halvo/text/visible_controls.h); the text itself when it has
// none (no copy).
QString withVisibleControls(const QString& text, ControlMarks which = ControlMarks::BidiAndC0C1);

// The start of text for a view that shows only what fits: text itself when it has at most
// maxUnits UTF-16 units, else its first maxUnits (less half a surrogate pair) and U+2026.
QString elidedStart(QStringView text, qsizetype maxUnits);

// A tooltip that shows text as its characters. Qt shows a tooltip as rich text whenever
// Qt::mightBeRichText guesses so, and "<img src=...>" in a reply would then load a local file:
// such a text goes escaped, in a paragraph that keeps its spaces; any other stays as it is.
QString plainToolTip(const QString& text);

} // namespace halvo::text
