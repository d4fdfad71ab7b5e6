// TReplyParse: the one parse of a reply that the Call WebAPI command shares between the reply
// check, the reply reader and the window's JSON document. The reply is its UTF-8 bytes as the
// client received them, shared, never copied; a 20 MB reply costs a parse of about 1.8 million
// values, so a reply the check takes is parsed once, whatever the later steps make of it:
//
// - The check: the reply, trimmed of code points up to U+0020 (in UTF-8 exactly the bytes up to
//   0x20), is JSON when it is not empty, not "null" in any letter case, and the document's parse
//   of it gives a value. (A tree view loads at least the root node for any value, so counting
//   nodes adds nothing.)
// - The document: assigning the untrimmed reply gives the check's value once the trimmed-off
//   ends are whitespace that the document skips anyway, and no value otherwise (a control such
//   as NUL outside the value fails the document's own parse).
// - The reader: its lenient parse of the untrimmed reply gives the check's value when the
//   trimmed reply holds no whitespace that RFC 8259 would refuse where it stands (see
//   TJSONParseReport::skippedBeyondRfc) and the trimmed-off ends are JSON whitespace, and nothing
//   otherwise (a no-break space between tokens, NUL bytes after the value).
//
// Only a reply the check refuses is parsed again, and only if a step is asked for it all the
// same (the command is not: it shows the reply as malformed or too large): then reader() and
// assignTo() parse it on their own, as "null" reads as a null value to both.
//
// - The budget: a reply whose model (and tree) would need more memory than the computer can
//   spare when the call ends is not parsed at all (TJSONParseOptions::memoryBudget); it is
//   not JSON, and tooLarge() tells why, with the text to show in its place.
//
// Error contract: the check never throws: whatever goes wrong inside it, exhausted memory
// included, makes the reply not JSON. reader() and assignTo() may throw std::bad_alloc.
#pragma once

#include "halvo/json/json_cost.h"
#include "halvo/json/json_value.h"
#include "halvo/memory/memory_budget.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

class TJSONDocument;

namespace halvo::rates {
class TlkJSONbase;
}

namespace halvo::app {

class TReplyParse {
public:
    // Shares the reply's bytes (UTF-8; an ill-formed sequence reads as U+FFFD); null reads as
    // an empty reply.
    // spareBytes: the memory the parse and the tree may take (halvo::memory::spareBytes()).
    explicit TReplyParse(std::shared_ptr<const std::string> replyUtf8,
                         std::uint64_t spareBytes = memory::spareBytes());
    // The reply's UTF-8, made here; a lone surrogate of it reads as U+FFFD, in the document's
    // text as well.
    explicit TReplyParse(const QString& reply, std::uint64_t spareBytes = memory::spareBytes());
    ~TReplyParse();
    TReplyParse(const TReplyParse&) = delete;
    TReplyParse& operator=(const TReplyParse&) = delete;

    // What the reply check answers for this reply.
    bool isJson() const { return FValue != nullptr || FShared != nullptr; }

    // The reply was refused unparsed: showing it would need more memory than can be spared.
    bool tooLarge() const { return FTooLarge; }
    // What it was estimated to need (values and bytes); all zero unless it was counted.
    const json::TJSONModelCost& cost() const { return FCost; }
    // The line that says so, for the memo below the error heading: "Reply too large to show:
    // N values need about M MB, more than this computer can spare."
    QString tooLargeText() const;

    // TlkJSON::ParseText of the reply: a view over the shared value, nothing where the check's
    // value shows that it would read nothing, or, after a refusing check, a parse of its own.
    std::unique_ptr<rates::TlkJSONbase> reader() const;

    // document.setJsonUtf8(reply), handing over the shared value where it is the same. The
    // reader's view stays valid until this object goes.
    void assignTo(TJSONDocument& document);

    // Where the check's parse stopped in a reply it refused (a byte offset in the untrimmed
    // reply) and what it wanted there; nullopt for a reply it took, an empty or "null" reply,
    // and one refused unparsed as too large.
    struct StopPoint {
        std::size_t offset = 0;
        std::string expected;
    };
    const std::optional<StopPoint>& stopPoint() const { return FStop; }

    // Runs inside the check just before its parse; tests make the check fail with it.
    static void setCheckHookForTesting(void (*hook)());
    // Runs where reader() or assignTo() parses the reply on its own (the document only when it
    // holds another text); tests count the parses with it.
    static void setOwnParseHookForTesting(void (*hook)());

private:
    void judge();

    std::shared_ptr<const std::string> FReply;
    std::uint64_t FSpare;
    json::TJSONModelCost FCost;
    bool FTooLarge = false;
    std::unique_ptr<TJSONValue> FValue;
    // The value after the document took it (the reader's view may still point into it).
    const TJSONValue* FShared = nullptr;
    bool FDocumentMayReuse = false;
    bool FReaderMayReuse = false;
    std::optional<StopPoint> FStop;
};

} // namespace halvo::app
