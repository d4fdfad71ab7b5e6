#include "halvo/app/reply_parse.h"

#include "halvo/jsonview/jsondoc.h"
#include "halvo/rates/lkjson.h"
#include "halvo/text/json_whitespace.h"
#include "halvo/text/qt_units.h"
#include "halvo/text/trim.h"

#include <string_view>

namespace halvo::app {
namespace {

bool isJsonWhitespace(char c) {
    return text::isJsonWhitespace(static_cast<unsigned char>(c));
}

// The document skips U+0009..U+000D and U+0020 among the code points that the trim drops (all
// of U+0000..U+0020).
bool isDocumentWhitespace(char c) {
    return text::isDocumentWhitespaceByte(static_cast<unsigned char>(c));
}

template <class Pred> bool allAre(std::string_view bytes, Pred pred) {
    for (const char c : bytes)
        if (!pred(c))
            return false;
    return true;
}

bool isNullInAnyCase(std::string_view text) {
    constexpr std::string_view kNull = "null";
    if (text.size() != kNull.size())
        return false;
    for (std::size_t i = 0; i < kNull.size(); ++i)
        if ((text[i] | 0x20) != kNull[i])
            return false;
    return true;
}

void (*checkHook)() = nullptr;
void (*ownParseHook)() = nullptr;

} // namespace

void TReplyParse::setCheckHookForTesting(void (*hook)()) {
    checkHook = hook;
}

void TReplyParse::setOwnParseHookForTesting(void (*hook)()) {
    ownParseHook = hook;
}

TReplyParse::TReplyParse(std::shared_ptr<const std::string> replyUtf8, std::uint64_t spareBytes)
    : FReply(replyUtf8 ? std::move(replyUtf8) : std::make_shared<const std::string>()),
      FSpare(spareBytes) {
    try {
        judge();
    } catch (...) {
        // A reply the check cannot judge, for want of memory or anything else, is not JSON.
        FValue.reset();
        FDocumentMayReuse = false;
        FReaderMayReuse = false;
    }
}

TReplyParse::TReplyParse(const QString& reply, std::uint64_t spareBytes)
    : TReplyParse(std::make_shared<const std::string>(text::utf8FromQString(reply)), spareBytes) {}

void TReplyParse::judge() {
    const std::string_view reply = *FReply;
    const std::string_view trimmed = text::trimControls(reply);
    const std::size_t first = static_cast<std::size_t>(trimmed.data() - reply.data());
    const std::size_t last = first + trimmed.size();
    if (trimmed.empty() || isNullInAnyCase(trimmed))
        return;
    if (checkHook)
        checkHook();
    // The document's parse (TJSONDocument::parseDocumentUtf8: the document's whitespace
    // skipped, nothing else changed), with the budget: a reply that cannot be shown is counted
    // and refused before anything is built, rather than after it has taken what the computer
    // had.
    json::TJSONParseOptions options;
    options.skipDocumentWhitespace = true;
    options.memoryBudget = FSpare;
    json::TJSONParseReport report;
    json::TJSONParseError error;
    options.error = &error;
    FValue = TJSONObject::ParseJSONValue(trimmed, options, &report);
    if (report.overBudget) {
        FTooLarge = true;
        FCost = report.cost;
        return;
    }
    if (!FValue) {
        FStop = StopPoint{first + error.offset, error.expected ? error.expected : ""};
        return;
    }
    // Here it is decided that a reply the check takes is parsed only once. Each later step
    // either reads the same value as this parse or would fail, so neither parses again:
    // - the document's parse of the untrimmed reply is this one once the trimmed-off ends are
    //   the document's whitespace; otherwise it meets a control (U+0000..U+0008,
    //   U+000E..U+001F) outside the value and fails;
    // - the reader's parse (RFC 8259 whitespace between tokens) is this one where nothing
    //   beyond RFC 8259 was skipped and the ends are RFC whitespace (pretty-printed replies
    //   among them, whose memory a value of the reader's own would double); otherwise it fails
    //   where this parse skipped more: at another whitespace character or control, within a
    //   literal, or at the number byte after a space inside a number, none of which RFC 8259
    //   takes there.
    const std::string_view lead = reply.substr(0, first);
    const std::string_view tail = reply.substr(last);
    FDocumentMayReuse = allAre(lead, isDocumentWhitespace) && allAre(tail, isDocumentWhitespace);
    FReaderMayReuse = !report.skippedBeyondRfc && allAre(lead, isJsonWhitespace) &&
                      allAre(tail, isJsonWhitespace);
}

TReplyParse::~TReplyParse() = default;

QString TReplyParse::tooLargeText() const {
    constexpr std::uint64_t kMegabyte = std::uint64_t{1} << 20;
    return QStringLiteral("Reply too large to show: %1 values need about %2 MB, more than this "
                          "computer can spare.")
        .arg(FCost.values)
        .arg((FCost.peakBytes + kMegabyte - 1) / kMegabyte);
}

std::unique_ptr<rates::TlkJSONbase> TReplyParse::reader() const {
    const TJSONValue* shared = FValue ? FValue.get() : FShared;
    if (shared) {
        if (FReaderMayReuse)
            return TlkJSON::wrap(*shared);
        // Where the check's value is not what the reader's parse would read, that parse fails
        // (see judge()): the answer needs no parse of its own.
        return nullptr;
    }
    // The check refused the reply (or could not judge it): only the reader's own parse can say
    // what it reads, bounded by what can be spared now.
    if (ownParseHook)
        ownParseHook();
    return TlkJSON::parseUtf8(*FReply, memory::spareBytes());
}

void TReplyParse::assignTo(TJSONDocument& document) {
    if (!FValue) {
        // Refused by the check ("null", too large) or handed over already: the document's own
        // parse decides.
        if (ownParseHook)
            ownParseHook();
        document.setJsonUtf8(FReply);
        return;
    }
    if (!FDocumentMayReuse) {
        // The document's parse of the untrimmed reply fails on the control the trim took off
        // (see judge()): the same state and events as that parse, without it.
        document.assignUtf8(FReply, nullptr);
        return;
    }
    const TJSONValue* value = FValue.get();
    FValue = document.assignUtf8(FReply, std::move(FValue));
    if (!FValue)
        FShared = value; // now owned by the document, which keeps it for the command
}

} // namespace halvo::app
