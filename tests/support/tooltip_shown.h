// The characters the tooltip on screen shows, whether it was set as plain or as rich text: a
// check that a server's text stays plain reads what a user would see, not what was set.
#pragma once

#include <QString>
#include <QTextDocument>
#include <QToolTip>

namespace halvo::test {

inline QString toolTipShown() {
    QTextDocument shown;
    if (Qt::mightBeRichText(QToolTip::text()))
        shown.setHtml(QToolTip::text());
    else
        shown.setPlainText(QToolTip::text());
    return shown.toPlainText();
}

} // namespace halvo::test
