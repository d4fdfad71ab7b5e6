// The result memo's accessible text interface: the text document holds only a window of the
// memo's text, so assistive technology reads the whole text through this one, by the ranges it
// asks for.
#pragma once

#include <QAccessible>

class QObject;
class QString;

namespace halvo::widgets {

// The factory QAccessible::installFactory takes: the interface for a TResultMemo, else nullptr.
QAccessibleInterface* resultMemoAccessible(const QString& key, QObject* object);

} // namespace halvo::widgets
