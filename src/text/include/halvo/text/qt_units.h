// Hands UTF-16 text to Qt unit for unit. QString::fromUtf16 and fromStdU16String read a leading
// U+FEFF as a byte-order mark and drop it, and a leading U+FFFE as a reversed one that swaps
// every unit after it; text from the network or from a reply is data, never a byte stream to
// guess the order of, so it goes through here instead. Nothing here fails but allocation.
#pragma once

#include <QString>

#include <string_view>

namespace halvo::text {

inline QString qStringFromUnits(std::u16string_view units) {
    return QString(reinterpret_cast<const QChar*>(units.data()),
                   static_cast<qsizetype>(units.size()));
}

} // namespace halvo::text
