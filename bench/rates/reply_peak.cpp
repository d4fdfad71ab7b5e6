// Peak memory of one reply through the command's steps, without a window: the shared parse
// (the check), the reply reader, the document taking the parse, and the tree's rows. Each step's
// figure is the process's peak resident size (VmHWM) after it, less the reply's own bytes, so
// that what a value costs reads off directly.
//
//   reply_peak [--mb N] [--spaced] [--records]
//
// The reply is generated: an array of one-digit numbers ("[1,2,3,...]", two bytes a value),
// with a space after each comma (--spaced: the reader can then not reuse the check's parse),
// or an array of small records (--records).
#include "halvo/app/reply_parse.h"
#include "halvo/jsonview/jsondoc.h"
#include "halvo/rates/lkjson.h"
#include "halvo/tree/json_tree_index.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>

namespace {

long statusKilobytes(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::size_t n = std::strlen(field);
    while (std::getline(status, line))
        if (line.compare(0, n, field) == 0)
            return std::atol(line.c_str() + n + 1);
    return 0;
}

std::string generate(std::size_t bytes, bool spaced, bool records) {
    std::string out = "[";
    out.reserve(bytes + 64);
    for (std::size_t i = 0; out.size() < bytes; ++i) {
        if (i > 0)
            out.append(spaced ? ", " : ",");
        if (records)
            out.append(R"({"slug":"usd","p":")").append(std::to_string(i)).append(R"(","t":"x"})");
        else
            out.push_back(static_cast<char>('0' + i % 10));
    }
    out.push_back(']');
    return out;
}

} // namespace

int main(int argc, char** argv) {
    std::size_t mb = 50;
    bool spaced = false;
    bool records = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--mb") == 0 && i + 1 < argc)
            mb = std::strtoul(argv[++i], nullptr, 10);
        else if (std::strcmp(argv[i], "--spaced") == 0)
            spaced = true;
        else if (std::strcmp(argv[i], "--records") == 0)
            records = true;
    }
    auto reply = std::make_shared<const std::string>(generate(mb << 20, spaced, records));
    const double replyMb = static_cast<double>(reply->size()) / (1 << 20);
    const long base = statusKilobytes("VmHWM");
    const auto report = [&](const char* step) {
        const double mbAbove = static_cast<double>(statusKilobytes("VmHWM") - base) / 1024;
        std::printf("| %s | %.0f MB | %.1fx |\n", step, mbAbove, mbAbove / replyMb);
        std::fflush(stdout);
    };
    std::printf("reply: %.1f MB, base %ld MB\n| after | peak above the reply | per reply byte |\n"
                "|---|---:|---:|\n",
                replyMb, base / 1024);

    halvo::app::TReplyParse parse(reply);
    report(parse.isJson() ? "check (shared parse)" : "check (refused)");
    const std::unique_ptr<halvo::rates::TlkJSONbase> reader = parse.reader();
    report("reader");
    TJSONDocument document;
    parse.assignTo(document);
    report("document");
    halvo::tree::TJsonTreeIndex index;
    index.build(document.sharedRootValue(), {});
    report("tree rows");
    std::printf("rows: %zu\n", index.Count());
    return 0;
}
