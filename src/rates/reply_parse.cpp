#include "halvo/rates/reply_parse.h"

#include "halvo/text/text_utils.h"

#include "halvo/jsonview/jsondoc.h"
#include "halvo/rates/lkjson.h"

namespace halvo::rates {

using text::TrimControls;
namespace {

bool isJsonWhitespace(QChar c) {
    return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\n') ||
           c == QLatin1Char('\r');
}

// The document drops U+0009..U+000D and U+0020 outside strings; the trim drops all of
// U+0000..U+0020.
bool isDocumentWhitespace(QChar c) {
    return c == QLatin1Char(' ') || (c.unicode() >= 0x09 && c.unicode() <= 0x0D);
}

template <class Pred> bool trimmedEndsAre(const QString& text, const QString& trimmed, Pred pred) {
    if (trimmed.isEmpty())
        return false;
    const qsizetype lead = text.indexOf(trimmed.front()); // first unit above U+0020
    for (qsizetype i = 0; i < lead; ++i)
        if (!pred(text.at(i)))
            return false;
    for (qsizetype i = lead + trimmed.size(); i < text.size(); ++i)
        if (!pred(text.at(i)))
            return false;
    return true;
}

void (*checkHook)() = nullptr;

} // namespace

void TReplyParse::SetCheckHookForTesting(void (*hook)()) {
    checkHook = hook;
}

TReplyParse::TReplyParse(QString reply) : m_reply(std::move(reply)) {
    try {
        judge();
    } catch (...) {
        // A reply the check cannot judge, for want of memory or anything else, is not JSON.
        m_value.reset();
        m_documentMayReuse = false;
        m_readerMayReuse = false;
    }
}

void TReplyParse::judge() {
    const QString& reply = m_reply;
    const QString trimmed = TrimControls(reply);
    if (trimmed.isEmpty())
        return;
    if (trimmed.size() == 4 && trimmed.toLower() == QLatin1String("null"))
        return;
    bool compact = false;
    if (checkHook)
        checkHook();
    m_value = TJSONDocument::ParseDocumentText(trimmed, &compact);
    if (!m_value)
        return;
    m_documentMayReuse = trimmedEndsAre(reply, trimmed, isDocumentWhitespace);
    m_readerMayReuse = compact && trimmedEndsAre(reply, trimmed, isJsonWhitespace);
}

TReplyParse::~TReplyParse() = default;

std::unique_ptr<TlkJSONbase> TReplyParse::Reader() const {
    const TJSONValue* shared = m_value ? m_value.get() : m_shared;
    if (m_readerMayReuse && shared)
        return TlkJSON::Wrap(*shared);
    return TlkJSON::ParseText(m_reply);
}

void TReplyParse::AssignTo(TJSONDocument& document) {
    if (!m_documentMayReuse || !m_value) {
        document.setJsonText(m_reply);
        return;
    }
    const TJSONValue* value = m_value.get();
    m_value = document.AssignParsed(m_reply, std::move(m_value));
    if (!m_value)
        m_shared = value; // now owned by the document, which keeps it for the command
}

} // namespace halvo::rates
