// halvo-query [--paths] [-r | --raw | --lines] [--time-limit SECONDS] (QUERY | --from-file QFILE)
//             [FILE]
// Reads one JSON document from FILE (or standard input), runs the JSONPath query (RFC 9535) and
// prints the selected values (or with --paths their normalized paths): as one compact JSON
// array, or one per line. Exit status: 0 done, 1 the input cannot be read or is not JSON (or
// the result cannot be written), 2 the query is not valid or the command line is wrong, 3 a
// resource ran out (a regular expression past its limits, too many nodes, the time limit,
// memory, in the parse as well as in the evaluation).
//
// The output is written as it is made, value by value and in pieces of a value, so that a
// nodelist whose values overlap ($..* on a deep document) costs no memory for its text.
#include "halvo/json/json_query.h"

#include "halvo/text/utf.h"

#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <limits>
#include <memory>
#include <new>
#include <optional>
#include <string>

namespace {

constexpr int kExitInput = 1;
constexpr int kExitUsage = 2;
constexpr int kExitResource = 3;

// A query on the command line ends, whatever it meets: past this much processor-bound work
// (regular expressions included) it gives up with exit status 3. Writing is not counted, so
// that a reader that takes its time (a pager) is not a reason to give up.
constexpr long kDefaultTimeLimitSeconds = 60;

const char kUsage[] =
    "usage: halvo-query [--paths] [-r | --raw | --lines] [--time-limit SECONDS]\n"
    "                   (QUERY | --from-file QFILE) [FILE]\n"
    "\n"
    "Runs the JSONPath query (RFC 9535) on the JSON document in FILE, or on standard input\n"
    "when FILE is absent or -, and prints the selected values as one compact JSON array.\n"
    "A UTF-8 byte order mark at the start of the document is ignored.\n"
    "\n"
    "  --paths              print the normalized paths of the selected nodes instead\n"
    "  --lines              print one compact JSON value per line instead of an array\n"
    "  -r, --raw            like --lines, but a string is printed as its raw text\n"
    "  --time-limit SECONDS give up after this long (default 60; 0: no limit)\n"
    "  --from-file QFILE    read the query from QFILE (one line ending is dropped)\n"
    "  --help               print this text\n"
    "\n"
    "Exit status: 0 done, 1 the input cannot be read or is not JSON, 2 the query is not\n"
    "valid or the command line is wrong, 3 the evaluation gave up (time, memory, nodes).\n";

enum class Format { Array, Lines, Raw };

struct WriteFailed {};

int usageError(const std::string& what) {
    std::cerr << "halvo-query: " << what << "\n" << kUsage;
    return kExitUsage;
}

// Reads all of F, or false with errno saying why. A regular file is read into a string of its
// size at once: growing a buffer to a 20 MB reply would copy it several times, into fresh
// pages each time.
bool readAll(std::FILE* f, std::string& out) {
    struct stat st {};
    if (::fstat(::fileno(f), &st) == 0 && S_ISDIR(st.st_mode)) {
        errno = EISDIR; // a directory opens but reads nothing, which would pass for empty input
        return false;
    }
    if (::fstat(::fileno(f), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0)
        out.reserve(static_cast<std::size_t>(st.st_size));
    char chunk[1 << 16];
    std::size_t n;
    errno = 0;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0)
        out.append(chunk, n);
    if (std::ferror(f)) {
        if (errno == 0)
            errno = EIO;
        return false;
    }
    return true;
}

bool readFile(const std::string& name, std::string& out) {
    if (name == "-")
        return readAll(stdin, out);
    std::FILE* f = std::fopen(name.c_str(), "rb");
    if (!f)
        return false;
    const bool ok = readAll(f, out);
    const int why = errno;
    std::fclose(f);
    errno = why;
    return ok;
}

void writeOut(std::string& buffer) {
    if (!buffer.empty() && std::fwrite(buffer.data(), 1, buffer.size(), stdout) != buffer.size())
        throw WriteFailed{};
    buffer.clear();
}

// A string's own characters in UTF-8, for --raw. A lone surrogate, which UTF-8 cannot carry,
// is written as U+FFFD, as jq does.
void appendRawString(std::string& out, std::u16string_view text) {
    const std::size_t at = out.size();
    out.resize(at + halvo::text::utf8Capacity(text));
    out.resize(at + halvo::text::utf16ToUtf8(text, out.data() + at));
}

void writeResult(const halvo::json::NodeList& nodes, bool paths, Format format) {
    const halvo::json::TextFlush flush = [](std::string& b) {
        if (b.size() >= (std::size_t{1} << 16))
            writeOut(b);
    };
    std::string buffer;
    if (format == Format::Array)
        buffer += '[';
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        if (format == Format::Array && i > 0)
            buffer += ',';
        if (paths) {
            if (format == Format::Raw)
                appendRawString(buffer, nodes.path(i));
            else
                halvo::json::appendJsonString(buffer, nodes.path(i));
        } else if (const TJSONString* s = nodes.value(i).asString();
                   format == Format::Raw && s &&
                   nodes.value(i).kind() == halvo::json::TJSONKind::String) {
            appendRawString(buffer, s->value());
        } else {
            halvo::json::writeJsonText(nodes.value(i), buffer, flush);
        }
        if (format != Format::Array)
            buffer += '\n';
        flush(buffer);
    }
    if (format == Format::Array)
        buffer += "]\n";
    writeOut(buffer);
    if (std::fflush(stdout) != 0)
        throw WriteFailed{};
}

// RFC 8259 section 8.1 lets a parser ignore a byte order mark; editors on some systems put one
// before a file's text, and it is no part of the document.
// Returns how many bytes were dropped, for the positions in a message.
std::size_t dropByteOrderMark(std::string& text) {
    if (text.size() < 3 || text.compare(0, 3, "\xEF\xBB\xBF") != 0)
        return 0;
    text.erase(0, 3);
    return 3;
}

struct Options {
    bool paths = false;
    Format format = Format::Array;
    long timeLimit = kDefaultTimeLimitSeconds;
    std::string query;
    std::string input = "-";
};

// The query from the file name, one line ending dropped; 0, or the exit status when it cannot
// be read.
int readQueryFile(const std::string& name, std::string& query) {
    if (!readFile(name, query)) {
        std::cerr << "halvo-query: cannot read the query file " << name << ": "
                  << std::strerror(errno) << "\n";
        return kExitUsage;
    }
    // An editor ends the file with a line end, which is not part of the query.
    if (!query.empty() && query.back() == '\n')
        query.pop_back();
    if (!query.empty() && query.back() == '\r')
        query.pop_back();
    return 0;
}

// The command line read into options: nothing when the program goes on, else its exit status
// (--help, or a command line that is wrong).
std::optional<int> readCommandLine(int argc, char** argv, Options& options) {
    bool haveQuery = false;
    int positional = 0;
    bool optionsDone = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (!optionsDone && arg == "--help") {
            std::cout << kUsage;
            return 0;
        }
        if (!optionsDone && arg == "--paths") {
            options.paths = true;
        } else if (!optionsDone && (arg == "-r" || arg == "--raw")) {
            options.format = Format::Raw;
        } else if (!optionsDone && arg == "--lines") {
            if (options.format != Format::Raw)
                options.format = Format::Lines;
        } else if (!optionsDone && arg == "--time-limit") {
            if (i + 1 >= argc)
                return usageError("--time-limit needs a number of seconds");
            const std::string n = argv[++i];
            char* end = nullptr;
            errno = 0;
            const long v = std::strtol(n.c_str(), &end, 10);
            if (n.empty() || *end != '\0' || errno != 0 || v < 0 || v > 1000000)
                return usageError("--time-limit needs a number of seconds, not " + n);
            options.timeLimit = v;
        } else if (!optionsDone && arg == "--from-file") {
            if (i + 1 >= argc)
                return usageError("--from-file needs a file name");
            if (haveQuery)
                return usageError("more than one query");
            if (const int status = readQueryFile(argv[++i], options.query))
                return status;
            haveQuery = true;
        } else if (!optionsDone && arg == "--") {
            optionsDone = true;
        } else if (!optionsDone && arg.size() > 1 && arg[0] == '-') {
            return usageError("unknown option " + arg);
        } else if (!haveQuery) {
            options.query = arg;
            haveQuery = true;
        } else if (positional++ == 0) {
            options.input = arg;
        } else {
            return usageError("too many arguments");
        }
    }
    if (!haveQuery)
        return usageError("no query");
    return std::nullopt;
}

// The document in input ("-": standard input) read into root: 0, or the exit status when it
// cannot be read or is not JSON.
int readDocument(const std::string& input, std::unique_ptr<TJSONValue>& root) {
    const std::string inputName = input == "-" ? "standard input" : input;
    std::string text;
    if (!readFile(input, text)) {
        std::cerr << "halvo-query: cannot read " << inputName << ": " << std::strerror(errno)
                  << "\n";
        return kExitInput;
    }
    const std::size_t skipped = dropByteOrderMark(text);
    halvo::json::TJSONParseError parseError;
    halvo::json::TJSONParseOptions options;
    options.allowWhitespace = true;
    // The engine and the output walk use no call depth per level, so only memory limits depth.
    options.maxDepth = std::numeric_limits<std::size_t>::max();
    options.error = &parseError;
    root = TJSONObject::ParseJSONValue(text, options);
    if (!root) {
        // The parse says so when it stopped for memory rather than for the text.
        if (std::strcmp(parseError.expected, "memory for the parse") == 0) {
            std::cerr << "halvo-query: " << inputName << ": out of memory reading the JSON\n";
            return kExitResource;
        }
        // Positions in the file as it is, byte order mark included.
        const std::size_t column = parseError.column + (parseError.line == 1 ? skipped : 0);
        std::cerr << "halvo-query: " << inputName << ":" << parseError.line << ":" << column
                  << ": not JSON (at byte " << parseError.offset + skipped << ", expected "
                  << parseError.expected << ")\n";
        return kExitInput;
    }
    // The text goes when this returns: the model holds what it read.
    return 0;
}

int run(int argc, char** argv) {
    Options options;
    if (const std::optional<int> status = readCommandLine(argc, argv, options))
        return *status;

    halvo::json::QueryError queryError;
    const halvo::json::JsonQuery compiled =
        halvo::json::JsonQuery::compile(options.query, queryError);
    if (!compiled.valid()) {
        std::cerr << "halvo-query: invalid query: " << queryError.message() << "\n";
        return kExitUsage;
    }

    std::unique_ptr<TJSONValue> root;
    if (const int status = readDocument(options.input, root))
        return status;

    halvo::json::EvalOptions evalOptions;
    evalOptions.wantPaths = options.paths;
    evalOptions.timeLimit = std::chrono::seconds(options.timeLimit);
    const halvo::json::EvalResult result = compiled.evaluate(*root, evalOptions);
    if (result.status != halvo::json::EvalStatus::Ok) {
        std::cerr << "halvo-query: " << result.message << "\n";
        return kExitResource;
    }
    try {
        writeResult(result.nodes, options.paths, options.format);
    } catch (const WriteFailed&) {
        std::cerr << "halvo-query: cannot write the result: " << std::strerror(errno) << "\n";
        return kExitInput;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    try {
        return run(argc, argv);
    } catch (const std::bad_alloc&) {
        // Anywhere: reading the file, a path, a piece of the output.
        std::fputs("halvo-query: out of memory\n", stderr);
        return kExitResource;
    } catch (const std::length_error&) {
        std::fputs("halvo-query: out of memory\n", stderr);
        return kExitResource;
    }
}
