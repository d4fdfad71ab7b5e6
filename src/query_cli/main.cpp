// halvo-query [--paths] (QUERY | --from-file QFILE) [FILE]
// Reads one JSON document from FILE (or standard input), runs the JSONPath query (RFC 9535) and
// prints one line: the selected values as a compact JSON array, or with --paths their
// normalized paths. Exit status: 0 done, 1 the input cannot be read or is not JSON (or the
// result cannot be written), 2 the query is not valid or the command line is wrong, 3 the
// evaluation gave up (a regular expression past its limits, or memory).
#include "halvo/json/json_query.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <iostream>
#include <limits>
#include <string>

namespace {

constexpr int kExitInput = 1;
constexpr int kExitUsage = 2;
constexpr int kExitEvaluation = 3;

const char kUsage[] =
    "usage: halvo-query [--paths] (QUERY | --from-file QFILE) [FILE]\n"
    "\n"
    "Runs the JSONPath query (RFC 9535) on the JSON document in FILE, or on standard input\n"
    "when FILE is absent or -, and prints the selected values as one compact JSON array.\n"
    "\n"
    "  --paths            print the normalized paths of the selected nodes instead\n"
    "  --from-file QFILE  read the query from QFILE (one line ending is dropped)\n"
    "  --help             print this text\n"
    "\n"
    "Exit status: 0 done, 1 the input cannot be read or is not JSON, 2 the query is not\n"
    "valid or the command line is wrong, 3 the evaluation gave up.\n";

int usageError(const std::string& what) {
    std::cerr << "halvo-query: " << what << "\n" << kUsage;
    return kExitUsage;
}

// Reads all of F. A regular file is read into a string of its size at once: growing a buffer
// to a 20 MB reply would copy it several times, into fresh pages each time.
bool readAll(std::FILE* f, std::string& out) {
    struct stat st {};
    if (::fstat(::fileno(f), &st) == 0 && S_ISDIR(st.st_mode))
        return false; // a directory opens but reads nothing, which would pass for empty input
    if (::fstat(::fileno(f), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0)
        out.reserve(static_cast<std::size_t>(st.st_size));
    char chunk[1 << 16];
    std::size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0)
        out.append(chunk, n);
    return !std::ferror(f);
}

bool readFile(const std::string& name, std::string& out) {
    if (name == "-")
        return readAll(stdin, out);
    std::FILE* f = std::fopen(name.c_str(), "rb");
    if (!f)
        return false;
    const bool ok = readAll(f, out);
    std::fclose(f);
    return ok;
}

} // namespace

int main(int argc, char** argv) {
    bool paths = false;
    bool haveQuery = false;
    std::string query, queryFile, input = "-";
    int positional = 0;
    bool optionsDone = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (!optionsDone && arg == "--help") {
            std::cout << kUsage;
            return 0;
        }
        if (!optionsDone && arg == "--paths") {
            paths = true;
        } else if (!optionsDone && arg == "--from-file") {
            if (i + 1 >= argc)
                return usageError("--from-file needs a file name");
            if (haveQuery)
                return usageError("more than one query");
            queryFile = argv[++i];
            if (!readFile(queryFile, query)) {
                std::cerr << "halvo-query: cannot read the query file " << queryFile << "\n";
                return kExitUsage;
            }
            // An editor ends the file with a line end, which is not part of the query.
            if (!query.empty() && query.back() == '\n')
                query.pop_back();
            if (!query.empty() && query.back() == '\r')
                query.pop_back();
            haveQuery = true;
        } else if (!optionsDone && arg == "--") {
            optionsDone = true;
        } else if (!optionsDone && arg.size() > 1 && arg[0] == '-') {
            return usageError("unknown option " + arg);
        } else if (!haveQuery) {
            query = arg;
            haveQuery = true;
        } else if (positional++ == 0) {
            input = arg;
        } else {
            return usageError("too many arguments");
        }
    }
    if (!haveQuery)
        return usageError("no query");

    halvo::json::QueryError queryError;
    const halvo::json::JsonQuery compiled = halvo::json::JsonQuery::compile(query, queryError);
    if (!compiled.valid()) {
        std::cerr << "halvo-query: invalid query: " << queryError.message() << "\n";
        return kExitUsage;
    }

    std::string text;
    if (!readFile(input, text)) {
        std::cerr << "halvo-query: cannot read " << (input == "-" ? "standard input" : input)
                  << "\n";
        return kExitInput;
    }
    halvo::json::TJSONParseError parseError;
    halvo::json::TJSONParseOptions options;
    options.allowWhitespace = true;
    // The engine and the output walk use no call depth per level, so only memory limits depth.
    options.maxDepth = std::numeric_limits<std::size_t>::max();
    options.error = &parseError;
    const std::unique_ptr<TJSONValue> root = TJSONObject::ParseJSONValue(text, options);
    if (!root) {
        std::cerr << "halvo-query: " << (input == "-" ? "standard input" : input) << ":"
                  << parseError.line << ":" << parseError.column << ": not JSON (at byte "
                  << parseError.offset << ", expected " << parseError.expected << ")\n";
        return kExitInput;
    }

    halvo::json::EvalOptions evalOptions;
    evalOptions.wantPaths = paths;
    const halvo::json::EvalResult result = compiled.evaluate(*root, evalOptions);
    if (result.status != halvo::json::EvalStatus::Ok) {
        std::cerr << "halvo-query: " << result.message << "\n";
        return kExitEvaluation;
    }
    std::string out = "[";
    for (std::size_t i = 0; i < result.nodes.size(); ++i) {
        if (i > 0)
            out += ',';
        if (paths)
            halvo::json::appendJsonString(out, result.nodes.path(i));
        else
            halvo::json::appendJsonText(out, result.nodes.value(i));
    }
    out += "]\n";
    if (std::fwrite(out.data(), 1, out.size(), stdout) != out.size() || std::fflush(stdout) != 0) {
        std::cerr << "halvo-query: cannot write the result\n";
        return kExitInput;
    }
    return 0;
}
