#include "halvo/rates/reply_parse.h"

#include "halvo/text/text_utils.h"

#include "halvo/jsonview/jsondoc.h"
#include "halvo/rates/lkjson.h"

namespace halvo::rates {

using text::trimControls;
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

void TReplyParse::setCheckHookForTesting(void (*hook)()) {
    checkHook = hook;
}

TReplyParse::TReplyParse(QString reply) : FReply(std::move(reply)) {
    try {
        judge();
    } catch (...) {
        // A reply the check cannot judge, for want of memory or anything else, is not JSON.
        FValue.reset();
        FDocumentMayReuse = false;
        FReaderMayReuse = false;
    }
}

void TReplyParse::judge() {
    const QString& reply = FReply;
    const QString trimmed = trimControls(reply);
    if (trimmed.isEmpty())
        return;
    if (trimmed.size() == 4 && trimmed.toLower() == QLatin1String("null"))
        return;
    bool compact = false;
    if (checkHook)
        checkHook();
    FValue = TJSONDocument::parseDocumentText(trimmed, &compact);
    if (!FValue)
        return;
    FDocumentMayReuse = trimmedEndsAre(reply, trimmed, isDocumentWhitespace);
    FReaderMayReuse = compact && trimmedEndsAre(reply, trimmed, isJsonWhitespace);
}

TReplyParse::~TReplyParse() = default;

std::unique_ptr<TlkJSONbase> TReplyParse::reader() const {
    const TJSONValue* shared = FValue ? FValue.get() : FShared;
    if (FReaderMayReuse && shared)
        return TlkJSON::wrap(*shared);
    return TlkJSON::ParseText(FReply);
}

void TReplyParse::assignTo(TJSONDocument& document) {
    if (!FDocumentMayReuse || !FValue) {
        document.setJsonText(FReply);
        return;
    }
    const TJSONValue* value = FValue.get();
    FValue = document.assignParsed(FReply, std::move(FValue));
    if (!FValue)
        FShared = value; // now owned by the document, which keeps it for the command
}

} // namespace halvo::rates
