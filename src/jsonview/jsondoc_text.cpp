// The document's text operations: quote removal and the removal of whitespace outside strings.
#include "jsondoc.h"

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

} // namespace

QString TJSONDocument::UnQuote(const QString& s) {
    if (s.size() <= 2)
        return QString();
    return s.mid(1, s.size() - 2);
}

QString TJSONDocument::StripNonJson(const QString& s) {
    const qsizetype n = s.size();
    QString out(n, Qt::Uninitialized);
    const char16_t* src = reinterpret_cast<const char16_t*>(s.utf16());
    char16_t* dst = reinterpret_cast<char16_t*>(out.data());
    qsizetype w = 0;
    bool inString = false;
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = src[i];
        if (inString) {
            dst[w++] = c;
            if (c == u'\\') {
                // The escaped unit is copied unexamined, so \" does not end the string.
                if (i + 1 < n)
                    dst[w++] = src[++i];
            } else if (c == u'"') {
                inString = false;
            }
        } else if (c == u'"') {
            dst[w++] = c;
            inString = true;
        } else if (!isJsonTextWhitespace(c)) {
            dst[w++] = c;
        }
    }
    out.truncate(w);
    return out;
}
