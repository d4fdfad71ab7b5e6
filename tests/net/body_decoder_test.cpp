#include "body_decoder.h"

#include "halvo/text/utf.h"

#include <gtest/gtest.h>

namespace halvo::net {
namespace {

// The text of the UTF-8 that decodeBody gives, which must be well-formed.
std::u16string decoded(std::string_view bytes, std::string_view contentType) {
    const std::string utf8 = decodeBody(std::string(bytes), contentType);
    EXPECT_TRUE(halvo::text::isWellFormedUtf8(utf8));
    return halvo::text::utf8ToUtf16(utf8);
}

struct DecodeCase {
    const char* name;
    std::string_view contentType;
    std::string_view bytes;
    std::u16string_view text;
};

// "سلام" in UTF-8 and in windows-1256.
constexpr std::string_view kSalamUtf8 = "\xD8\xB3\xD9\x84\xD8\xA7\xD9\x85";
constexpr std::string_view kSalam1256 = "\xD3\xE1\xC7\xE3";

TEST(DecodeBody, UsesTheCharsetOrTheMediaTypeRule) {
    const DecodeCase cases[] = {
        {"utf-8 charset", "application/json; charset=utf-8", kSalamUtf8,
         u"\u0633\u0644\u0627\u0645"},
        {"windows-1256 charset", "text/plain; charset=windows-1256", kSalam1256,
         u"\u0633\u0644\u0627\u0645"},
        {"charset case and quotes", "text/plain; format=x; CharSet=\"UTF-8\"", kSalamUtf8,
         u"\u0633\u0644\u0627\u0645"},
        {"IANA alias", "text/plain; charset=Arabic", "\xD3\xE4\xC7\xE5",
         u"\u0633\u0644\u0627\u0645"},
        {"json without charset is utf-8", "application/json", kSalamUtf8,
         u"\u0633\u0644\u0627\u0645"},
        {"+json without charset is utf-8", "Application/Problem+JSON", kSalamUtf8,
         u"\u0633\u0644\u0627\u0645"},
        {"html without charset is latin-1", "text/html", kSalamUtf8,
         u"\u00D8\u00B3\u00D9\u0084\u00D8\u00A7\u00D9\u0085"},
        {"no content type is latin-1", "", "caf\xE9", u"caf\u00E9"},
        {"unknown name is latin-1", "application/json; charset=x-halvo", kSalamUtf8,
         u"\u00D8\u00B3\u00D9\u0084\u00D8\u00A7\u00D9\u0085"},
        {"loosely spelt name is not guessed", "text/plain; charset=u_t_f_8", kSalamUtf8,
         u"\u00D8\u00B3\u00D9\u0084\u00D8\u00A7\u00D9\u0085"},
        {"invalid utf-8 bytes", "text/plain; charset=utf-8",
         "a\xFF"
         "b\xD8",
         u"a\uFFFDb\uFFFD"},
        {"ill-formed forms become what ICU makes of them", "text/plain; charset=utf-8",
         "\xE0\x80\x80|\xF4\x90\x80\x80|\xE2\x82"
         "A|x\xF0\x9F\x98",
         u"\uFFFD\uFFFD\uFFFD|\uFFFD\uFFFD\uFFFD\uFFFD|\uFFFDA|x\uFFFD"},
        {"utf-8 byte order mark is kept", "application/json", "\xEF\xBB\xBF{}", u"\uFEFF{}"},
        {"latin-1 by an alias", "text/plain; charset=latin1", "caf\xE9", u"caf\u00E9"},
        {"empty body", "application/json", "", u""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(decoded(c.bytes, c.contentType), c.text);
    }
}

// A body of many decoding steps: characters of every length fall across the steps' ends.
struct LongBody {
    std::string bytes;
    std::u16string text;
};

LongBody longBody(bool withIllFormedByte) {
    struct Piece {
        std::string_view bytes;
        std::u16string_view text;
    };
    const Piece pieces[] = {{"{\"t\":\"", u"{\"t\":\""},
                            {"\xDB\xB1\xDB\xB4", u"\u06F1\u06F4"},
                            {"\xE2\x82\xAC", u"\u20AC"},
                            {"\xF0\x9F\x98\x80", u"\U0001F600"},
                            {"\"},", u"\"},"}};
    LongBody body;
    for (std::size_t i = 0; body.bytes.size() < 300 * 1024; ++i) {
        const Piece& piece = pieces[i % std::size(pieces)];
        body.bytes += piece.bytes;
        body.text += piece.text;
        if (withIllFormedByte && i == 20000) {
            body.bytes += '\xFF';
            body.text += u'\uFFFD';
        }
    }
    return body;
}

TEST(DecodeBody, DecodesBodiesLongerThanOneStep) {
    const LongBody wellFormed = longBody(false);
    const LongBody illFormed = longBody(true);
    EXPECT_EQ(decoded(wellFormed.bytes, "application/json"), wellFormed.text);
    EXPECT_EQ(decoded(illFormed.bytes, "application/json"), illFormed.text);

    std::string bytes;
    std::u16string latin1;
    std::u16string arabic;
    for (int i = 0; i < 200'000; ++i) {
        bytes += "\xC7\xE1 ";
        latin1 += u"\u00C7\u00E1 ";
        arabic += u"\u0627\u0644 ";
    }
    EXPECT_EQ(decoded(bytes, "text/plain; charset=iso-8859-1"), latin1);
    EXPECT_EQ(decoded(bytes, "text/plain; charset=windows-1256"), arabic);
}

TEST(DecodeBody, KeepsAWellFormedUtf8BodyAsReceived) {
    std::string body(4096, 'x');
    body += "\xD8\xB3\xEF\xBB\xBF";
    const std::string copy = body;
    const char* const received = body.data();
    const std::string kept = decodeBody(std::move(body), "application/json");
    EXPECT_EQ(kept.data(), received); // the same buffer, not a copy
    EXPECT_EQ(kept, copy);
}

TEST(ConverterForCharset, KnowsIanaNamesAndAliasesOnly) {
    EXPECT_EQ(converterForCharset("UTF-8"), converterForCharset("utf-8"));
    EXPECT_EQ(converterForCharset("latin1"), converterForCharset("ISO-8859-1"));
    EXPECT_TRUE(converterForCharset("windows-1256").has_value());
    EXPECT_FALSE(converterForCharset("utf8 ").has_value());
    EXPECT_FALSE(converterForCharset("").has_value());
}

} // namespace
} // namespace halvo::net
