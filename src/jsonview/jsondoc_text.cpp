// The document's text operations: quote removal and the removal of whitespace outside strings.
#include "halvo/jsonview/jsondoc.h"

#include "jsondoc_text.h"

namespace {

bool isJsonTextWhitespace(char16_t c) {
    if (c <= 0x00FF)
        return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0;
    switch (QChar::category(static_cast<char32_t>(c))) {
    case QChar::Separator_Space:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
        return true;
    default:
        return false;
    }
}

// Hands every unit of the N units at Src that survives whitespace removal to Keep, in order.
template <class Keep> void stripNonJson(const char16_t* src, qsizetype n, Keep&& keep) {
    bool inString = false;
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = src[i];
        if (inString) {
            keep(c);
            if (c == u'\\') {
                // The escaped unit is copied unexamined, so \" does not end the string.
                if (i + 1 < n)
                    keep(src[++i]);
            } else if (c == u'"') {
                inString = false;
            }
        } else if (c == u'"') {
            keep(c);
            inString = true;
        } else if (!isJsonTextWhitespace(c)) {
            keep(c);
        }
    }
}

// Encodes a stream of UTF-16 units; a high surrogate waits for the unit after it.
class Utf8Writer {
public:
    explicit Utf8Writer(std::uint8_t* out) : FW(out) {}

    void operator()(char16_t c) {
        if (FPendingHigh != 0) {
            const char16_t high = FPendingHigh;
            FPendingHigh = 0;
            if (c >= 0xDC00 && c <= 0xDFFF) {
                put(0x10000 + ((char32_t{high} - 0xD800) << 10) + (c - 0xDC00));
                return;
            }
            put(0xFFFD);
        }
        if (c < 0x80)
            *FW++ = static_cast<std::uint8_t>(c);
        else if (c >= 0xD800 && c <= 0xDBFF)
            FPendingHigh = c;
        else if (c >= 0xDC00 && c <= 0xDFFF)
            put(0xFFFD);
        else
            put(c);
    }

    std::uint8_t* finish() {
        if (FPendingHigh != 0)
            put(0xFFFD);
        FPendingHigh = 0;
        return FW;
    }

private:
    void put(char32_t cp) {
        if (cp < 0x80) {
            *FW++ = static_cast<std::uint8_t>(cp);
            return;
        }
        if (cp < 0x800) {
            *FW++ = static_cast<std::uint8_t>(0xC0 | (cp >> 6));
        } else if (cp < 0x10000) {
            *FW++ = static_cast<std::uint8_t>(0xE0 | (cp >> 12));
            *FW++ = static_cast<std::uint8_t>(0x80 | ((cp >> 6) & 0x3F));
        } else {
            *FW++ = static_cast<std::uint8_t>(0xF0 | (cp >> 18));
            *FW++ = static_cast<std::uint8_t>(0x80 | ((cp >> 12) & 0x3F));
            *FW++ = static_cast<std::uint8_t>(0x80 | ((cp >> 6) & 0x3F));
        }
        *FW++ = static_cast<std::uint8_t>(0x80 | (cp & 0x3F));
    }

    std::uint8_t* FW;
    char16_t FPendingHigh = 0;
};

const char16_t* unitsOf(const QString& s) {
    return reinterpret_cast<const char16_t*>(s.utf16());
}

} // namespace

QString TJSONDocument::UnQuote(const QString& s) {
    if (s.size() <= 2)
        return QString();
    return s.mid(1, s.size() - 2);
}

QString TJSONDocument::StripNonJson(const QString& s) {
    QString out(s.size(), Qt::Uninitialized);
    char16_t* w = reinterpret_cast<char16_t*>(out.data());
    char16_t* const start = w;
    stripNonJson(unitsOf(s), s.size(), [&w](char16_t c) { *w++ = c; });
    out.truncate(w - start);
    return out;
}

namespace halvo::jsonview::detail {

Utf8Bytes stripNonJsonToUtf8(const QString& s, qsizetype* keptOut) {
    // A unit takes at most three bytes (a pair takes four for two units).
    Utf8Bytes bytes(static_cast<std::size_t>(s.size()) * 3 + 1);
    Utf8Writer writer(bytes.Data());
    qsizetype kept = 0;
    stripNonJson(unitsOf(s), s.size(), [&writer, &kept](char16_t c) {
        writer(c);
        ++kept;
    });
    if (keptOut)
        *keptOut = kept;
    bytes.setSize(static_cast<std::size_t>(writer.finish() - bytes.Data()));
    return bytes;
}

} // namespace halvo::jsonview::detail
