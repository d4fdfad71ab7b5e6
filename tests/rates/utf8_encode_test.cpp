#include "halvo/rates/utf8_encode.h"

#include <QByteArray>
#include <QString>
#include <gtest/gtest.h>

#include <string>
#include <vector>

using halvo::rates::encodeUtf8;
using halvo::rates::utf8Capacity;

namespace {

std::u16string_view viewOf(const QString& text) {
    return {reinterpret_cast<const char16_t*>(text.utf16()), static_cast<std::size_t>(text.size())};
}

std::string encoded(const QString& text) {
    std::string out(utf8Capacity(viewOf(text)), '\0');
    out.resize(encodeUtf8(viewOf(text), out.data()));
    return out;
}

// What the encoder must give: the UTF-8 of the text with every unpaired surrogate read as
// U+FFFD (QString::toUtf8 itself writes '?' for one).
std::string reference(const QString& text) {
    QString sound;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            sound.append(c);
            sound.append(text.at(++i));
        } else {
            sound.append(c.isSurrogate() ? QChar(0xFFFD) : c);
        }
    }
    return sound.toUtf8().toStdString();
}

QString units(std::initializer_list<char16_t> list) {
    const std::vector<char16_t> v(list);
    return QString::fromUtf16(v.data(), static_cast<qsizetype>(v.size()));
}

TEST(Utf8Encode, GivesUtf8WithLoneSurrogatesAsReplacementCharacters) {
    const struct {
        const char* name;
        QString text;
    } cases[] = {
        {"Empty", QString()},
        {"OneAscii", "a"},
        {"ThreeAscii", "abc"},
        {"FourAscii", "abcd"},
        {"FiveAscii", "abcde"},
        {"NineAscii", "{\"p\":\"1\"}"},
        {"TwoByte", units({0x00E9, 0x07FF})},
        {"ThreeByte", units({0x0800, 0x20AC, 0xFFFF})},
        {"PersianBetweenAscii", QString::fromUtf16(u"{\"t\":\"\u06F1\u06F4\u06F0\u06F1\"}")},
        {"NonAsciiAtTheFourthUnit", units({'a', 'b', 'c', 0x06CC, 'd', 'e', 'f', 'g'})},
        {"SurrogatePair", units({0xD83D, 0xDE00})},
        {"PairAfterThreeAscii", units({'a', 'b', 'c', 0xD83D, 0xDE00, 'd'})},
        {"LoneHighAtTheEnd", units({'a', 0xD800})},
        {"LoneHighBeforeAscii", units({0xD800, 'b', 'c', 'd', 'e'})},
        {"LoneLow", units({'a', 0xDC00, 'b'})},
        {"TwoHighsThenLow", units({0xD800, 0xD801, 0xDC01})},
        {"LowThenHigh", units({0xDC00, 0xD800})},
        {"OnlyLoneSurrogates", units({0xDFFF, 0xDBFF, 0xD800})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(encoded(c.text), reference(c.text));
    }
}

TEST(Utf8Encode, LoneSurrogateBytesAreThoseOfTheReplacementCharacter) {
    EXPECT_EQ(encoded(units({'a', 0xD800, 'b'})), "a\xEF\xBF\xBD"
                                                  "b");
    EXPECT_EQ(encoded(units({0xDC00})), "\xEF\xBF\xBD");
    const QString worst = units({0xDC00, 0xDC00, 0xDC00});
    EXPECT_EQ(encoded(worst).size(), utf8Capacity(viewOf(worst)));
}

TEST(Utf8Encode, LongMixedTextMatchesTheReference) {
    // Every kind of unit at every position relative to the four-unit steps of the ASCII path.
    const char16_t alphabet[] = {'a',    '"',    0x7F,   0x80,   0x06F4,
                                 0x0800, 0xD83D, 0xDE00, 0xDBFF, 0xDC00};
    QString text;
    unsigned state = 12345;
    for (int i = 0; i < 100000; ++i) {
        state = state * 1103515245u + 12345u;
        text.append(QChar(alphabet[(state >> 16) % std::size(alphabet)]));
    }
    EXPECT_TRUE(encoded(text) == reference(text));
}

} // namespace
