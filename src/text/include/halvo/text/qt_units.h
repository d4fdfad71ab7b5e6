// Hands UTF-16 text to Qt unit for unit. QString::fromUtf16 and fromStdU16String read a leading
// U+FEFF as a byte-order mark and drop it, and a leading U+FFFE as a reversed one that swaps
// every unit after it; text from the network or from a reply is data, never a byte stream to
// guess the order of, so it goes through here instead. QString::fromUtf8 likewise drops a
// leading EF BB BF; UTF-8 text crosses with qStringFromUtf8. Nothing here fails but allocation.
#pragma once

#include "halvo/text/utf.h"

#include <QString>

#include <string_view>

namespace halvo::text {

// The UTF-16 units of a QString, seen where they are (QChar and char16_t are one unit alike):
// valid while text is neither changed nor destroyed.
inline std::u16string_view unitsOf(QStringView text) noexcept {
    return {reinterpret_cast<const char16_t*>(text.utf16()), static_cast<std::size_t>(text.size())};
}

// The units of text to write into (it detaches from any copy first, as QString::data does).
inline char16_t* writableUnitsOf(QString& text) {
    return reinterpret_cast<char16_t*>(text.data());
}

inline QString qStringFromUnits(std::u16string_view units) {
    return QString(reinterpret_cast<const QChar*>(units.data()),
                   static_cast<qsizetype>(units.size()));
}

// The UTF-16 of Utf8 by halvo/text/utf.h's policy, made straight in the QString's own buffer.
inline QString qStringFromUtf8(std::string_view utf8) {
    QString text(static_cast<qsizetype>(utf16Capacity(utf8)), Qt::Uninitialized);
    text.truncate(static_cast<qsizetype>(utf8ToUtf16(utf8, writableUnitsOf(text))));
    return text;
}

// The UTF-8 of Text, a lone surrogate as U+FFFD.
inline std::string utf8FromQString(const QString& text) {
    return utf16ToUtf8(unitsOf(text));
}

} // namespace halvo::text
