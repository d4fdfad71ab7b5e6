// The document's text operations: quote removal and the removal of whitespace outside strings.
// The parse skips the same whitespace itself (TJSONParseOptions::skipDocumentWhitespace), by
// the one rule of halvo/text/json_whitespace.h.
#include "halvo/jsonview/jsondoc.h"

#include "halvo/text/json_whitespace.h"
#include "halvo/text/qt_units.h"

namespace {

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
        } else if (!halvo::text::isDocumentWhitespace(c)) {
            keep(c);
        }
    }
}

} // namespace

QString TJSONDocument::UnQuote(const QString& s) {
    if (s.size() <= 2)
        return QString();
    return s.mid(1, s.size() - 2);
}

QString TJSONDocument::StripNonJson(const QString& s) {
    QString out(s.size(), Qt::Uninitialized);
    char16_t* w = halvo::text::writableUnitsOf(out);
    char16_t* const start = w;
    stripNonJson(halvo::text::unitsOf(s).data(), s.size(), [&w](char16_t c) { *w++ = c; });
    out.truncate(w - start);
    return out;
}
