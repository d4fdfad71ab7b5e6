#include "reply_find.h"

#include "halvo/text/ascii.h"
#include "halvo/text/utf.h"

#include <cstdint>
#include <cstring>
#include <utility>

namespace halvo::widgets {

namespace {
constexpr std::size_t kNone = static_cast<std::size_t>(-1);
} // namespace

// Whether the eight bytes hold only ASCII and no CR: each is then one unit. A reply is mostly
// such bytes, and a find that lands near the end of 200 MB counts every one of them.
bool plainAsciiWord(const char* at) {
    std::uint64_t word = 0;
    std::memcpy(&word, at, sizeof word);
    constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
    constexpr std::uint64_t kHighs = 0x8080808080808080ULL;
    const std::uint64_t cr = word ^ (kOnes * '\r');
    const bool hasCr = ((cr - kOnes) & ~cr & kHighs) != 0;
    return (word & kHighs) == 0 && !hasCr;
}

std::size_t replyUnits(std::string_view text, std::size_t from, std::size_t to) {
    std::size_t units = 0;
    std::size_t i = from;
    while (i < to) {
        if (to - i >= 8 && plainAsciiWord(text.data() + i)) {
            units += 8;
            i += 8;
            continue;
        }
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x80) {
            // CR LF is one line break, read back as one LF.
            if (!(byte == '\r' && i + 1 < text.size() && text[i + 1] == '\n'))
                ++units;
            ++i;
            continue;
        }
        units += text::nextCodePoint(text, i) > 0xFFFF ? 2 : 1;
    }
    return units;
}

void TReplyFind::setText(std::shared_ptr<const std::string> text) {
    FText = std::move(text);
    setQuery({});
}

void TReplyFind::setQuery(std::string_view query) {
    FQuery = text::lowerAscii(query);
    FCount = 0;
    FOrdinal = 0;
    FByte = FUnit = 0;
    if (FQuery.empty() || !FText)
        return;
    for (std::size_t at = findFrom(0); at != kNone; at = findFrom(at + 1))
        ++FCount;
}

bool TReplyFind::matchesAt(std::size_t at) const {
    const std::string& text = *FText;
    if (text.size() - at < FQuery.size())
        return false;
    for (std::size_t i = 0; i < FQuery.size(); ++i)
        if (text::asciiLower(text[at + i]) != FQuery[i])
            return false;
    return true;
}

std::size_t TReplyFind::findFrom(std::size_t from) const {
    const std::string& text = *FText;
    if (FQuery.size() > text.size() || from > text.size() - FQuery.size())
        return kNone;
    const std::size_t last = text.size() - FQuery.size();
    // memchr skips many bytes at a time. It looks for the query's first byte that is not a
    // letter, which has one form only; a query of letters alone looks for its first letter in
    // both cases, taking the nearer.
    std::size_t anchor = 0;
    while (anchor < FQuery.size() && FQuery[anchor] >= 'a' && FQuery[anchor] <= 'z')
        ++anchor;
    // The first place of c in [at, end), or kNone.
    const auto nextOf = [&](char c, std::size_t at, std::size_t end) {
        const void* found = std::memchr(text.data() + at, c, end - at);
        return found ? static_cast<std::size_t>(static_cast<const char*>(found) - text.data())
                     : kNone;
    };
    if (anchor < FQuery.size()) {
        for (std::size_t at = from; at <= last;) {
            const std::size_t hit = nextOf(FQuery[anchor], at + anchor, last + anchor + 1);
            if (hit == kNone)
                return kNone;
            if (matchesAt(hit - anchor))
                return hit - anchor;
            at = hit - anchor + 1;
        }
        return kNone;
    }
    const char lower = FQuery.front();
    const char upper = static_cast<char>(lower - 'a' + 'A');
    std::size_t nextLower = nextOf(lower, from, last + 1);
    std::size_t nextUpper = nextOf(upper, from, last + 1);
    while (nextLower != kNone || nextUpper != kNone) {
        const bool isLower = nextUpper == kNone || (nextLower != kNone && nextLower < nextUpper);
        std::size_t& hit = isLower ? nextLower : nextUpper;
        if (matchesAt(hit))
            return hit;
        hit = hit < last ? nextOf(isLower ? lower : upper, hit + 1, last + 1) : kNone;
    }
    return kNone;
}

std::size_t TReplyFind::findBefore(std::size_t before) const {
    for (std::size_t at = before; at-- > 0;)
        if (matchesAt(at))
            return at;
    return kNone;
}

void TReplyFind::moveTo(std::size_t byte) {
    const std::string_view text = *FText;
    if (byte >= FByte)
        FUnit += replyUnits(text, FByte, byte);
    else
        FUnit -= replyUnits(text, byte, FByte);
    FByte = byte;
}

bool TReplyFind::next() {
    if (FCount == 0)
        return false;
    std::size_t at = FOrdinal == 0 ? findFrom(0) : findFrom(FByte + 1);
    if (at == kNone || FOrdinal == FCount) {
        at = findFrom(0);
        FOrdinal = 1;
    } else {
        ++FOrdinal;
    }
    moveTo(at);
    return true;
}

bool TReplyFind::previous() {
    if (FCount == 0)
        return false;
    std::size_t at = FOrdinal <= 1 ? kNone : findBefore(FByte);
    if (at == kNone) {
        at = findBefore(FText->size());
        FOrdinal = FCount;
    } else {
        --FOrdinal;
    }
    moveTo(at);
    return true;
}

std::size_t TReplyFind::unitLength() const {
    if (FOrdinal == 0)
        return 0;
    return replyUnits(*FText, FByte, FByte + FQuery.size());
}

} // namespace halvo::widgets
