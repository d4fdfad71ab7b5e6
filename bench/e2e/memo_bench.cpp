// The result memo on large replies: taking a reply written on one line and painting it once;
// and the first sight of a big reply shown as text (a call that fails after the reply was read,
// e.g. invalid JSON), added as its UTF-8 bytes and laid out at its end as the window does, for
// 200 MB of whitespace in lines of 98 bytes, 20 MB of lines of 10 bytes and one line of
// 300 MB, beside a plain QPlainTextEdit given the 20 MB (one block per line; seconds).
#include "halvo/widgets/result_memo.h"

#include "halvo/app/application.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace {

QString oneLineReply(qsizetype bytes) {
    QString text;
    text.reserve(bytes + 64);
    text += QStringLiteral("{\"total\":0,\"items\":[");
    for (int i = 0; text.size() < bytes; ++i)
        text +=
            QStringLiteral("{\"slug\":\"usd\",\"p\":\"%1\",\"t\":\"1401/12/04 10:30\"},").arg(i);
    text += QStringLiteral("{}]}");
    return text;
}

void bmMemoAddAndPaint(benchmark::State& state) {
    const QString reply = oneLineReply(state.range(0));
    halvo::widgets::TResultMemo memo;
    memo.resize(481, 313);
    memo.show();
    for (auto _ : state) {
        memo.Clear();
        memo.add(QStringLiteral("heading"));
        memo.add(reply);
        benchmark::DoNotOptimize(memo.grab());
    }
    state.SetBytesProcessed(state.iterations() * reply.size());
}
BENCHMARK(bmMemoAddAndPaint)->Arg(1'000'000)->Arg(20'000'000)->Unit(benchmark::kMillisecond);

std::shared_ptr<const std::string> reply(int kind) {
    auto text = std::make_shared<std::string>();
    const auto repeat = [&](const std::string& line, const char* lineBreak, std::size_t times) {
        text->reserve((line.size() + 2) * times);
        for (std::size_t i = 0; i < times; ++i) {
            if (i > 0)
                text->append(lineBreak);
            text->append(line);
        }
    };
    if (kind == 0)
        repeat(std::string(96, ' ').replace(1, 1, "\t"), "\r\n", 2'040'817);
    else if (kind == 1)
        repeat("123456789", "\n", 2'000'000);
    else
        repeat(std::string(1000, 'x').replace(499, 1, " "), "", 300'000);
    return text;
}

const char* const kLabels[] = {"200 MB whitespace", "20 MB of 10-byte lines", "one 300 MB line"};

void bmMemoFirstSight(benchmark::State& state) {
    const auto bytes = reply(static_cast<int>(state.range(0)));
    halvo::widgets::TResultMemo memo;
    memo.resize(481, 313);
    for (auto _ : state) {
        memo.Clear();
        memo.addUtf8(bytes, QStringLiteral("Response JSON Format Error: "));
        memo.layOut();
        benchmark::DoNotOptimize(memo.grab());
    }
    state.SetLabel(kLabels[state.range(0)]);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes->size()));
}
BENCHMARK(bmMemoFirstSight)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

void bmPlainTextEditFirstSight(benchmark::State& state) {
    const auto bytes = reply(1);
    const QString text = QString::fromUtf8(bytes->data(), static_cast<qsizetype>(bytes->size()));
    for (auto _ : state) {
        QPlainTextEdit edit;
        edit.resize(481, 313);
        edit.setPlainText(text);
        edit.verticalScrollBar()->setValue(edit.verticalScrollBar()->maximum());
        benchmark::DoNotOptimize(edit.grab());
    }
    state.SetLabel(kLabels[1]);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes->size()));
}
BENCHMARK(bmPlainTextEditFirstSight)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    halvo::app::setUpApplication();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
