// The text converter (halvo/text/utf.h) side by side with ICU's, direction by direction, over
// 20 MB of a rates-like JSON reply (mostly ASCII, Persian titles) and 20 MB of Persian prose.
// The output buffers are allocated and touched once, outside the timed loop, so the figures are
// the converters' own and not the page faults of fresh memory. Bytes per second are input
// bytes (units * 2 for UTF-16 input).
//
//   text_bench [--benchmark_filter=...]
#include "halvo/text/utf.h"
#include "json_fixtures.h"

#include <benchmark/benchmark.h>
#include <unicode/ucnv.h>
#include <unicode/ustring.h>

#include <memory>
#include <string>

namespace {

constexpr std::size_t kBytes = 20'000'000;

const std::string& asciiJson() {
    static const std::string kText = bench::makeRecordJson(kBytes);
    return kText;
}

const std::string& persianText() {
    static const std::string kText = [] {
        // "rates of gold and coin in the market of Tehran" and digits, in Persian.
        const std::string sentence =
            "\xd9\x86\xd8\xb1\xd8\xae \xd8\xb7\xd9\x84\xd8\xa7 \xd9\x88 \xd8\xb3\xda\xa9\xd9\x87 "
            "\xd8\xaf\xd8\xb1 \xd8\xa8\xd8\xa7\xd8\xb2\xd8\xa7\xd8\xb1 \xd8\xaa\xd9\x87\xd8\xb1"
            "\xd8\xa7\xd9\x86 \xdb\xb1\xdb\xb4\xdb\xb0\xdb\xb2\xd8\x8c ";
        std::string text;
        text.reserve(kBytes + sentence.size());
        while (text.size() < kBytes)
            text += sentence;
        return text;
    }();
    return kText;
}

const std::string& input(const benchmark::State& state) {
    return state.range(0) == 0 ? asciiJson() : persianText();
}

void label(benchmark::State& state, std::size_t bytes) {
    state.SetLabel(state.range(0) == 0 ? "ascii-heavy json" : "persian text");
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}

std::u16string utf16Of(const std::string& bytes) {
    return halvo::text::utf8ToUtf16(bytes);
}

// UTF-8 -> UTF-16.
void utf8ToUtf16Ours(benchmark::State& state) {
    const std::string& bytes = input(state);
    std::u16string out(halvo::text::utf16Capacity(bytes), u'\0');
    for (auto _ : state)
        benchmark::DoNotOptimize(halvo::text::utf8ToUtf16(bytes, out.data()));
    label(state, bytes.size());
}

void utf8ToUtf16Icu(benchmark::State& state) {
    const std::string& bytes = input(state);
    std::u16string out(bytes.size(), u'\0');
    for (auto _ : state) {
        int32_t length = 0;
        UErrorCode status = U_ZERO_ERROR;
        u_strFromUTF8WithSub(out.data(), static_cast<int32_t>(out.size()), &length, bytes.data(),
                             static_cast<int32_t>(bytes.size()), 0xFFFD, nullptr, &status);
        benchmark::DoNotOptimize(length);
    }
    label(state, bytes.size());
}

// UTF-16 -> UTF-8.
void utf16ToUtf8Ours(benchmark::State& state) {
    const std::u16string text = utf16Of(input(state));
    std::string out(halvo::text::utf8Capacity(text), '\0');
    for (auto _ : state)
        benchmark::DoNotOptimize(halvo::text::utf16ToUtf8(text, out.data()));
    label(state, text.size() * 2);
}

void utf16ToUtf8Icu(benchmark::State& state) {
    const std::u16string text = utf16Of(input(state));
    std::string out(text.size() * 3, '\0');
    for (auto _ : state) {
        int32_t length = 0;
        UErrorCode status = U_ZERO_ERROR;
        u_strToUTF8WithSub(out.data(), static_cast<int32_t>(out.size()), &length, text.data(),
                           static_cast<int32_t>(text.size()), 0xFFFD, nullptr, &status);
        benchmark::DoNotOptimize(length);
    }
    label(state, text.size() * 2);
}

// UTF-8 validation, the check of a reply kept as received: ours only reads; ICU's nearest is
// its UTF-8 to UTF-8 conversion, which checks and copies (a reply that needs repair is copied
// by ours as well).
void utf8CheckOurs(benchmark::State& state) {
    const std::string& bytes = input(state);
    for (auto _ : state)
        benchmark::DoNotOptimize(halvo::text::wellFormedUtf8Prefix(bytes));
    label(state, bytes.size());
}

using ConverterPtr = std::unique_ptr<UConverter, decltype(&ucnv_close)>;

ConverterPtr open(const char* name) {
    UErrorCode status = U_ZERO_ERROR;
    return {ucnv_open(name, &status), &ucnv_close};
}

// ICU's charset-to-charset conversion through its pivot buffer.
std::size_t icuConvert(UConverter* to, UConverter* from, const std::string& bytes,
                       std::string& out) {
    char* target = out.data();
    const char* source = bytes.data();
    UErrorCode status = U_ZERO_ERROR;
    ucnv_convertEx(to, from, &target, out.data() + out.size(), &source, bytes.data() + bytes.size(),
                   nullptr, nullptr, nullptr, nullptr, true, true, &status);
    return static_cast<std::size_t>(target - out.data());
}

void utf8CheckIcu(benchmark::State& state) {
    const std::string& bytes = input(state);
    std::string out(bytes.size() * 3, '\0');
    const ConverterPtr from = open("UTF-8");
    const ConverterPtr to = open("UTF-8");
    for (auto _ : state)
        benchmark::DoNotOptimize(icuConvert(to.get(), from.get(), bytes, out));
    label(state, bytes.size());
}

// ISO-8859-1 -> UTF-16 and -> UTF-8.
void latin1ToUtf16Ours(benchmark::State& state) {
    const std::string& bytes = input(state);
    std::u16string out(bytes.size(), u'\0');
    for (auto _ : state) {
        halvo::text::widenLatin1(bytes, out.data());
        benchmark::ClobberMemory();
    }
    label(state, bytes.size());
}

void latin1ToUtf16Icu(benchmark::State& state) {
    const std::string& bytes = input(state);
    std::u16string out(bytes.size() + 1, u'\0');
    const ConverterPtr latin1 = open("ISO-8859-1");
    for (auto _ : state) {
        UErrorCode status = U_ZERO_ERROR;
        benchmark::DoNotOptimize(ucnv_toUChars(latin1.get(), out.data(),
                                               static_cast<int32_t>(out.size()), bytes.data(),
                                               static_cast<int32_t>(bytes.size()), &status));
    }
    label(state, bytes.size());
}

void latin1ToUtf8Ours(benchmark::State& state) {
    const std::string& bytes = input(state);
    for (auto _ : state)
        benchmark::DoNotOptimize(halvo::text::latin1ToUtf8(bytes));
    label(state, bytes.size());
}

void latin1ToUtf8Icu(benchmark::State& state) {
    const std::string& bytes = input(state);
    const ConverterPtr from = open("ISO-8859-1");
    const ConverterPtr to = open("UTF-8");
    for (auto _ : state) {
        std::string out(bytes.size() * 2, '\0');
        out.resize(icuConvert(to.get(), from.get(), bytes, out));
        benchmark::DoNotOptimize(out);
    }
    label(state, bytes.size());
}

} // namespace

BENCHMARK(utf8ToUtf16Ours)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(utf8ToUtf16Icu)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(utf16ToUtf8Ours)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(utf16ToUtf8Icu)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(utf8CheckOurs)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(utf8CheckIcu)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(latin1ToUtf16Ours)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(latin1ToUtf16Icu)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(latin1ToUtf8Ours)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(latin1ToUtf8Icu)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
