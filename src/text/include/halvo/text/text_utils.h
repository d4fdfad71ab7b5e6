// Text helpers shared by the window's operations. No failure modes.
#pragma once

#include <QString>

namespace halvo::text {

// Removes the code points U+0000..U+0020 from both ends; nothing inside changes.
QString trimControls(const QString& text);

} // namespace halvo::text
