// The document's text operations: quote removal and the removal of whitespace outside strings.
// The parse skips the same whitespace itself (TJSONParseOptions::skipDocumentWhitespace); the
// tests hold the two to one set.
#include "halvo/jsonview/jsondoc.h"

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
