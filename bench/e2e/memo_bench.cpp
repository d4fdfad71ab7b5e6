// The result memo on large replies: taking a reply written on one line and painting it once.
#include "halvo/widgets/result_memo.h"

#include "halvo/app/application.h"

#include <QApplication>
#include <benchmark/benchmark.h>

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
        memo.repaint();
    }
    state.SetBytesProcessed(state.iterations() * reply.size());
}
BENCHMARK(bmMemoAddAndPaint)->Arg(1'000'000)->Arg(20'000'000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    halvo::app::setUpApplication();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
