#include "halvo/app/reply_parse.h"

#include "halvo/text/qt_units.h"
#include "halvo/text/text_utils.h"

#include "halvo/jsonview/jsondoc.h"
#include "halvo/jsonview/jsontreeview.h"
#include "halvo/rates/lkjson.h"

#if __has_include(<valgrind/valgrind.h>)
#include <valgrind/valgrind.h>
#endif
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <memory>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>

namespace halvo::app {
namespace {

using rates::lkjsonCast;
using rates::TlkJSONbase;

using halvo::text::trimControls;

// The reply check done the long way: a throw-away document and tree view, counting nodes.
bool checkWithDocumentAndView(const QString& reply) {
    const QString text = trimControls(reply);
    if (text.isEmpty() || text.toLower() == QLatin1String("null"))
        return false;
    TJSONTreeView view;
    TJSONDocument document;
    document.setJsonText(text);
    view.setJSONDocument(&document);
    view.Items().BeginUpdate();
    view.LoadJson();
    view.Items().EndUpdate();
    return view.Items().Count() > 0;
}

struct DocumentState {
    bool active;
    QString text;
    std::u16string root;
    int changes;
};

DocumentState stateAfter(const QString& earlier, const QString& reply, bool shared) {
    TJSONDocument document;
    document.setJsonText(earlier);
    int changes = 0;
    document.setOnChange([&changes](QObject*) { ++changes; });
    if (shared) {
        TReplyParse parse(reply);
        parse.assignTo(document);
    } else {
        document.setJsonText(reply);
    }
    return {document.IsActive(), document.JsonText(),
            document.RootValue() ? document.RootValue()->ToString() : std::u16string(), changes};
}

// Every step that takes the shared parse must end exactly as if it had done its own work.
TEST(ReplyParseTest, SharedParseGivesWhatEachStepWouldGetAlone) {
    const QString cases[] = {
        QStringLiteral("{\"total\":1,\"items\":[{\"slug\":\"usd\",\"p\":\"1\",\"t\":\"x\"}]}"),
        QStringLiteral(" \r\n{\"total\":1}\t\n"),
        QStringLiteral("{\n  \"total\" : 1,\n  \"items\" : [ ]\n}"),
        QStringLiteral("\u0001{\"total\":1}"),
        QStringLiteral("{\"total\":1}\u000b"),
        QStringLiteral("{\"total\":1}\u001f"),
        QStringLiteral("[1 2]"),
        QStringLiteral("{\"a\":\u00a01}"),
        QStringLiteral("{\"a\":\u30001}"),
        QStringLiteral("{\"s\":\"a b\\\" c\"}"),
        QStringLiteral("{\"t\":\"۱۴۰۱/۱۲/۰۴\"}"),
        QStringLiteral("null"),
        QStringLiteral(" NuLl "),
        QStringLiteral("[null]"),
        QStringLiteral("\"s\""),
        QStringLiteral("12"),
        QStringLiteral("true"),
        QStringLiteral("{}"),
        QStringLiteral("[]"),
        QStringLiteral("{} x"),
        QStringLiteral("<html><body>down</body></html>"),
        QStringLiteral("\"abc  "),
        QStringLiteral(""),
        QStringLiteral(" \t\r\n"),
    };
    for (const QString& reply : cases) {
        SCOPED_TRACE(reply.toStdString());
        TReplyParse parse(reply);
        EXPECT_EQ(parse.isJson(), checkWithDocumentAndView(reply));

        const std::unique_ptr<TlkJSONbase> shared = parse.reader();
        const std::unique_ptr<TlkJSONbase> alone = TlkJSON::ParseText(reply);
        ASSERT_EQ(shared == nullptr, alone == nullptr);
        if (alone) {
            EXPECT_EQ(shared->kind(), alone->kind());
            if (alone->kind() == halvo::json::TJSONKind::Object) {
                EXPECT_EQ(lkjsonCast<const TlkJSONobject>(shared.get())->Count(),
                          lkjsonCast<const TlkJSONobject>(alone.get())->Count());
            }
        }

        for (const QString& earlier : {QString(), QStringLiteral("[0]"), reply}) {
            const DocumentState withShared = stateAfter(earlier, reply, true);
            const DocumentState alone = stateAfter(earlier, reply, false);
            EXPECT_EQ(withShared.active, alone.active);
            EXPECT_EQ(withShared.text, alone.text);
            EXPECT_EQ(withShared.root, alone.root);
            EXPECT_EQ(withShared.changes, alone.changes);
        }
    }
}

// The reader's view stays readable after the document took the shared value, also when the
// document already held the same text and so did not take it.
TEST(ReplyParseTest, ReaderOutlivesTheHandOverToTheDocument) {
    const QString reply = QStringLiteral("{\"total\":7,\"items\":[]}");
    for (const QString& earlier : {QString(), reply}) {
        TJSONDocument document;
        document.setJsonText(earlier);
        TReplyParse parse(reply);
        const std::unique_ptr<TlkJSONbase> reader = parse.reader();
        parse.assignTo(document);
        ASSERT_TRUE(document.IsActive());
        EXPECT_EQ(lkjsonCast<TlkJSONobject>(reader.get())->getInt(QStringLiteral("total")), 7);
    }
}

// The parse keeps the reply alive itself: a temporary argument is gone after the constructor,
// and the steps that parse on their own still read it (AddressSanitizer sees any dangling read).
TEST(ReplyParseTest, TemporaryReplyStaysReadable) {
    // The check's value is shared with the reader (the spaces stand between tokens), while
    // the document keeps the text.
    TReplyParse parse(QStringLiteral("{ \"total\" : 3, \"items\" : [ ] }"));
    ASSERT_TRUE(parse.isJson());
    const std::unique_ptr<TlkJSONbase> reader = parse.reader();
    ASSERT_NE(lkjsonCast<TlkJSONobject>(reader.get()), nullptr);
    EXPECT_EQ(lkjsonCast<TlkJSONobject>(reader.get())->getInt(QStringLiteral("total")), 3);
    TJSONDocument document;
    parse.assignTo(document);
    EXPECT_EQ(document.JsonText(), QStringLiteral("{ \"total\" : 3, \"items\" : [ ] }"));

    // A null is no JSON to the check, so the reader parses the kept text on its own.
    TReplyParse null(QStringLiteral(" null "));
    ASSERT_FALSE(null.isJson());
    const std::unique_ptr<TlkJSONbase> nullReader = null.reader();
    ASSERT_NE(nullReader, nullptr);
    EXPECT_EQ(nullReader->kind(), halvo::json::TJSONKind::Null);
}

// The reader shares the check's value exactly when its own parse would read the same: RFC 8259
// whitespace between tokens and around the value; any other whitespace the document skips
// (inside a number or a literal, or a character other than RFC 8259's four) the reader refuses.
TEST(ReplyParseTest, ReaderSharesTheCheckValueWhereItsOwnParseReadsTheSame) {
    const struct {
        const char* name;
        QString reply;
        bool readerReads;
    } cases[] = {
        {"Compact", QStringLiteral("{\"total\":12}"), true},
        {"RfcSpacesBetweenTokens", QStringLiteral("\n{ \"total\" :\t12 ,\r\n\"a\": [ 1 , 2 ] }\n"),
         true},
        {"SpaceAfterANumber", QStringLiteral("[12 ,0 ]"), true},
        {"SpaceInsideANumber", QStringLiteral("{\"total\":1 2}"), false},
        {"SpaceInsideALiteral", QStringLiteral("[t rue]"), false},
        {"NoBreakSpaceBetweenTokens", QStringLiteral("{\"total\":\u00a012}"), false},
        {"VerticalTabBetweenTokens", QStringLiteral("{\"total\":\u000b12}"), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TReplyParse parse(c.reply);
        ASSERT_TRUE(parse.isJson());
        const std::unique_ptr<TlkJSONbase> reader = parse.reader();
        const std::unique_ptr<TlkJSONbase> alone = TlkJSON::ParseText(c.reply);
        EXPECT_EQ(alone != nullptr, c.readerReads);
        ASSERT_EQ(reader != nullptr, alone != nullptr);
        if (alone && alone->kind() == halvo::json::TJSONKind::Object) {
            EXPECT_EQ(lkjsonCast<TlkJSONobject>(reader.get())->getInt(QStringLiteral("total")),
                      lkjsonCast<TlkJSONobject>(alone.get())->getInt(QStringLiteral("total")));
        }
    }
}

int ownParses = 0;

// The command's use of the parse: the check, then the reader, then, for an object only, the
// document. Gives the parses the reader and the document made on their own.
int ownParsesOfTheCommand(const std::string& reply, bool& object) {
    ownParses = 0;
    TReplyParse::setOwnParseHookForTesting([] { ++ownParses; });
    TReplyParse parse(std::make_shared<const std::string>(reply));
    object = false;
    if (parse.isJson()) {
        const std::unique_ptr<TlkJSONbase> reader = parse.reader();
        // (The command stops at a value other than an object with "Invalid class typecast.")
        object = reader && reader->kind() == halvo::json::TJSONKind::Object;
        if (object) {
            TJSONDocument document;
            parse.assignTo(document);
        }
    }
    TReplyParse::setOwnParseHookForTesting(nullptr);
    return ownParses;
}

// Every reply the check takes is parsed once, whatever the command then makes of it: where the
// reader's or the document's own parse would differ from the check's, it would fail, so the
// check's failing tells it without a parse (the earlier tests show the outcomes alike).
TEST(ReplyParseTest, EveryReplyTheCheckTakesIsParsedOnce) {
    const struct {
        const char* name;
        std::string reply;
        bool object; // what the reader makes of it
    } cases[] = {
        {"Compact", "{\"total\":1,\"items\":[]}", true},
        {"PrettyPrinted", "{\n  \"total\": 1,\n  \"items\": [\n    1.5,\n    true\n  ]\n}\n", true},
        {"PrettyPrintedWithCrLfAndTabs", "\r\n{\r\n\t\"total\": 1,\r\n\t\"a\": null\r\n}\r\n",
         true},
        {"NoBreakSpaceBetweenTokens",
         "{\"total\":\xC2\xA0"
         "1}",
         false},
        {"VerticalTabBetweenTokens",
         "{\"total\":\x0B"
         "1}",
         false},
        {"FormFeedAfterTheValue", "{\"total\":1}\x0C", false},
        {"SpaceInsideANumber", "{\"total\":1 2}", false},
        {"SpaceInsideALiteral", "[t rue]", false},
        {"NulBytesAfterTheValue", std::string("{\"total\":1}\0\0", 14), false},
        {"ControlBeforeTheValue", "\x01{\"total\":1}", false},
        {"Array", "[1, 2]", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        bool object = false;
        EXPECT_EQ(ownParsesOfTheCommand(c.reply, object), 0);
        EXPECT_EQ(object, c.object);
        const std::unique_ptr<TlkJSONbase> alone = TlkJSON::parseUtf8(c.reply);
        EXPECT_EQ(alone && alone->kind() == halvo::json::TJSONKind::Object, c.object);
    }
}

// A reply the check refuses ("null" in any case, or one too large to show) is not read further
// by the command; asked all the same, the reader and the document parse it on their own.
TEST(ReplyParseTest, ReplyTheCheckRefusesIsParsedByEachStepItself) {
    ownParses = 0;
    TReplyParse::setOwnParseHookForTesting([] { ++ownParses; });
    TReplyParse parse(QStringLiteral(" null "));
    ASSERT_FALSE(parse.isJson());
    const std::unique_ptr<TlkJSONbase> reader = parse.reader();
    TJSONDocument document;
    parse.assignTo(document);
    TReplyParse::setOwnParseHookForTesting(nullptr);
    EXPECT_EQ(ownParses, 2);
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(reader->kind(), halvo::json::TJSONKind::Null);
    EXPECT_TRUE(document.IsActive());
}

// A refused reply says where its parse stopped, in bytes of the reply as received (the
// trimmed-off lead counted), and what it wanted there; a reply taken, an empty one and "null"
// say nothing.
TEST(ReplyParseTest, RefusedReplyTellsWhereItsParseStopped) {
    struct Case {
        const char* name;
        const char* reply;
        std::optional<std::size_t> offset;
        const char* expected;
    };
    const Case cases[] = {
        {"taken", "{\"a\":1}", std::nullopt, ""},
        {"empty", "  ", std::nullopt, ""},
        {"null", " NULL ", std::nullopt, ""},
        {"html", "<html>", 0, ""},
        {"lead counted", "\n\n  <html>", 4, ""},
        {"trailing comma", "{\"a\":1,}", 7, "a member name and ':'"},
        {"after the value", "{} {}", 3, "the end of the text"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TReplyParse parse(std::make_shared<const std::string>(c.reply));
        const auto& stop = parse.stopPoint();
        ASSERT_EQ(stop.has_value(), c.offset.has_value());
        if (stop) {
            EXPECT_EQ(stop->offset, *c.offset);
            if (*c.expected) {
                EXPECT_EQ(stop->expected, c.expected);
            }
        }
    }
}

// Whatever fails inside the check, exhausted memory included, the answer is "not JSON".
TEST(ReplyParseTest, CheckThatRunsOutOfMemoryAnswersNotJson) {
    struct Case {
        const char* name;
        void (*hook)();
    };
    const Case cases[] = {
        {"BadAlloc", [] { throw std::bad_alloc(); }},
        {"LengthError", [] { throw std::length_error("too long"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TReplyParse::setCheckHookForTesting(c.hook);
        bool json = true;
        EXPECT_NO_THROW(json = TReplyParse(QStringLiteral("{\"total\":1}")).isJson());
        TReplyParse::setCheckHookForTesting(nullptr);
        EXPECT_FALSE(json);
    }
    EXPECT_TRUE(TReplyParse(QStringLiteral("{\"total\":1}")).isJson());
}

// A reply whose model and tree would need more than can be spared is refused before it is
// parsed: not JSON, too large, with the figures and the line that says so.
TEST(ReplyParseTest, ReplyThatNeedsMoreThanCanBeSparedIsRefusedUnparsed) {
    // 1,000 one-digit numbers and the array: 1,001 values, 16 bytes each in the model and 16
    // more on the parse's stack, 32,032 bytes in all.
    std::string numbers = "[";
    for (int i = 0; i < 1000; ++i)
        numbers.append(i ? ",7" : "7");
    numbers.append("]");
    const auto reply = std::make_shared<const std::string>(numbers);
    struct Case {
        const char* name;
        std::uint64_t spare;
        bool tooLarge;
    };
    const Case cases[] = {
        {"OneByteShort", 32'031, true},
        {"Exactly", 32'032, false},
        {"Plenty", UINT64_MAX, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TReplyParse parse(reply, c.spare);
        EXPECT_EQ(parse.tooLarge(), c.tooLarge);
        EXPECT_EQ(parse.isJson(), !c.tooLarge);
        if (c.tooLarge) {
            EXPECT_EQ(parse.cost().values, 1001u);
            EXPECT_EQ(parse.cost().peakBytes, 32'032u);
        }
    }

    // The line: "Reply too large to show: 1001 values need about 1 MB, more than this computer
    // can spare." (the bytes rounded up to whole megabytes).
    const QString text = TReplyParse(reply, 100).tooLargeText();
    const char16_t expected[] = u"Reply too large to show: 1001 values need about 1 MB, more "
                                u"than this computer can spare.";
    ASSERT_EQ(text.size(), 88);
    for (qsizetype i = 0; i < text.size(); ++i)
        EXPECT_EQ(text.at(i).unicode(), expected[i]) << i;
}

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define HALVO_TEST_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define HALVO_TEST_ASAN 1
#endif

#if !defined(HALVO_TEST_ASAN)
std::uint64_t mappedBytesNow() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmSize:", 0) == 0)
            return std::stoull(line.substr(7)) * 1024;
    return 0;
}

// What a parse in a child limited to `headroom` bytes of address space beyond what it has
// mapped gives: its exit code (kNil, kValue, kTooLarge, kThrew when an exception left the
// parse), or -1 when it did not end by itself (an abort, a signal).
enum ChildOutcome { kNil = 10, kValue = 11, kTooLarge = 12, kThrew = 13 };
int outcomeUnderAddressLimit(std::uint64_t headroom, int (*parse)()) {
    const pid_t child = fork();
    if (child == 0) {
        const rlimit limit{mappedBytesNow() + headroom, RLIM_INFINITY};
        if (setrlimit(RLIMIT_AS, &limit) != 0)
            _exit(2);
        int outcome = kThrew;
        try {
            outcome = parse();
        } catch (...) {
        }
        _exit(outcome);
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

// 24 MB of one-digit numbers: 12 million values, about 190 MB of records at the parse's peak
// (and 380 MB by the budget's estimate, which counts the records twice).
const std::shared_ptr<const std::string>& bigNumbersReply() {
    static const auto reply = [] {
        std::string out = "[";
        for (int i = 0; i < 12'000'000; ++i)
            out.append(i ? ",7" : "7");
        return std::make_shared<const std::string>(out.append("]"));
    }();
    return reply;
}

#endif

// Whatever the memory, a big reply's parse ends cleanly: the reply check, the reader's parse
// and the document's parse give nothing (or a reply too large) when the address space runs
// out before or during the parse, and the value when there is room; nothing aborts. Sanitizer
// builds map shadow memory against the limit, so the test runs where none is compiled in
// (ci-gcc).
TEST(ReplyParseTest, ParsesEndCleanlyWhenMemoryRunsOut) {
#if defined(HALVO_TEST_ASAN)
    GTEST_SKIP() << "AddressSanitizer does not run under an address-space limit";
#else
#if __has_include(<valgrind/valgrind.h>)
    // memcheck serves the program's memory from mappings of its own, which the limit does not
    // see as the program's.
    if (RUNNING_ON_VALGRIND)
        GTEST_SKIP() << "memcheck does not keep to the program's address-space limit";
#endif
    (void)bigNumbersReply(); // made before the fork, outside the limit
    struct Case {
        const char* name;
        int (*parse)();
        int withTooLittleRoom; // the outcome when the room runs out
    };
    const Case cases[] = {
        // The budget sees the limit and refuses the reply before parsing it.
        {"ReplyCheckWithTheBudget",
         [] {
             const TReplyParse parse(bigNumbersReply());
             return parse.tooLarge() ? int{kTooLarge} : parse.isJson() ? int{kValue} : int{kNil};
         },
         kTooLarge},
        // Without a budget the parse runs until memory fails it, and still ends cleanly.
        {"ReplyCheckWithoutABudget",
         [] {
             const TReplyParse parse(bigNumbersReply(), UINT64_MAX);
             return parse.isJson() ? int{kValue} : int{kNil};
         },
         kNil},
        {"ReaderParse",
         [] { return TlkJSON::parseUtf8(*bigNumbersReply()) ? int{kValue} : int{kNil}; }, kNil},
        {"DocumentParse",
         [] {
             return TJSONDocument::parseDocumentUtf8(*bigNumbersReply()) ? int{kValue} : int{kNil};
         },
         kNil},
    };
    // Room for none of it, for the first reservations only, for part of the records, and for
    // all of it.
    const struct {
        std::uint64_t megabytes;
        bool room;
    } headrooms[] = {{8, false}, {60, false}, {150, false}, {1024, true}};
    for (const Case& c : cases) {
        for (const auto& h : headrooms) {
            SCOPED_TRACE(testing::Message() << c.name << " with " << h.megabytes << " MB");
            EXPECT_EQ(outcomeUnderAddressLimit(h.megabytes << 20, c.parse),
                      h.room ? int{kValue} : c.withTooLittleRoom);
        }
    }
#endif
}

// A lone surrogate in a string reads as U+FFFD whichever way the reader gets the value: shared
// with the check (a compact reply) or parsed on its own (a reply with whitespace).
TEST(ReplyParseTest, LoneSurrogateReadsAlikeWithAndWithoutWhitespace) {
    const QString lone(QChar(0xD800));
    const QString replies[] = {
        QStringLiteral("{\"t\":\"a") + lone + QStringLiteral("b\"}"),
        QStringLiteral("{ \"t\" : \"a") + lone + QStringLiteral("b\" }"),
    };
    for (const QString& reply : replies) {
        SCOPED_TRACE(reply.size());
        TReplyParse parse(reply);
        ASSERT_TRUE(parse.isJson());
        const std::unique_ptr<TlkJSONbase> reader = parse.reader();
        const TlkJSONobject* object = lkjsonCast<TlkJSONobject>(reader.get());
        ASSERT_NE(object, nullptr);
        const QString value = object->getString(QStringLiteral("t"));
        ASSERT_EQ(value.size(), 3);
        EXPECT_EQ(value.at(0).unicode(), u'a');
        EXPECT_EQ(value.at(1).unicode(), 0xFFFD);
        EXPECT_EQ(value.at(2).unicode(), u'b');
    }
}

std::shared_ptr<const std::string> bytes(std::string utf8) {
    return std::make_shared<const std::string>(std::move(utf8));
}

// The reply as the client hands it over, UTF-8 bytes, is judged, read and assigned exactly as
// the same text in a QString is.
TEST(ReplyParseTest, BytesAndTheirTextAreOneReply) {
    const std::string replies[] = {
        "{\"total\":1,\"items\":[{\"slug\":\"usd\",\"p\":\"1\",\"t\":\"\xDB\xB1\"}]}",
        " \r\n{\"total\":1}\t\n",
        "\x01{\"total\":1}",
        "{\"total\":1}\x0B",
        "[1 2]",
        "{\"a\":\xC2\xA0"
        "1}",
        "{\"a\":\xE3\x80\x80"
        "1}",
        "nUlL",
        " null\n",
        // U+FEFF and U+FFFE are above U+0020: never trimmed, never whitespace, never a mark.
        "\xEF\xBB\xBF{\"total\":1}",
        "\xEF\xBF\xBE{\"total\":1}",
        "{\"total\":1}\xEF\xBB\xBF",
        "",
        "\t",
    };
    for (const std::string& reply : replies) {
        SCOPED_TRACE(testing::PrintToString(reply));
        const QString text = halvo::text::qStringFromUtf8(reply);
        TReplyParse fromBytes(bytes(reply));
        TReplyParse fromText(text);
        EXPECT_EQ(fromBytes.isJson(), fromText.isJson());
        EXPECT_EQ(fromBytes.isJson(), checkWithDocumentAndView(text));
        const auto byteReader = fromBytes.reader();
        const auto textReader = fromText.reader();
        ASSERT_EQ(byteReader == nullptr, textReader == nullptr);
        ASSERT_EQ(byteReader == nullptr, TlkJSON::ParseText(text) == nullptr);
        TJSONDocument document;
        fromBytes.assignTo(document);
        TJSONDocument alone;
        alone.setJsonText(text);
        EXPECT_EQ(document.IsActive(), alone.IsActive());
        EXPECT_EQ(document.JsonText(), alone.JsonText());
        EXPECT_EQ(document.JsonText().size(), alone.JsonText().size());
    }
}

// Bytes that are not UTF-8 inside a string read as U+FFFD for the check, the reader and the
// document alike.
TEST(ReplyParseTest, IllFormedBytesInAStringReadAsReplacementCharacters) {
    for (const std::string& reply : {std::string("{\"t\":\"a\xC0"
                                                 "b\"}"),
                                     std::string("{ \"t\" : \"a\xED\xA0\x80"
                                                 "b\" }")}) {
        SCOPED_TRACE(testing::PrintToString(reply));
        TReplyParse parse(bytes(reply));
        ASSERT_TRUE(parse.isJson());
        const std::unique_ptr<TlkJSONbase> reader = parse.reader();
        const TlkJSONobject* object = lkjsonCast<TlkJSONobject>(reader.get());
        ASSERT_NE(object, nullptr);
        const QString value = object->getString(QStringLiteral("t"));
        ASSERT_GE(value.size(), 3);
        EXPECT_EQ(value.at(0).unicode(), u'a');
        EXPECT_EQ(value.at(1).unicode(), 0xFFFD);
        EXPECT_EQ(value.back().unicode(), u'b');
    }
}

} // namespace
} // namespace halvo::app
