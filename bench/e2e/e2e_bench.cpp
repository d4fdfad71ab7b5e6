// End-to-end benchmark of the Call WebAPI command on large replies, side by side with
// `curl | jq .` on the same reply from the same local HTTPS service, plus peak memory, start-up
// time and idle processor use. Prints one table; medians of several runs.
//
//   e2e_bench [--runs N] [--quick]
//
// It starts tools' fake-rates-service as a child process; curl and jq must be on the PATH.
#include "halvo/app/main_form.h"

#include "halvo/app/application.h"
#include "halvo/app/reply_parse.h"
#include "halvo/app/wait_with_messages.h"
#include "halvo/widgets/result_memo.h"

#include "halvo/jsonview/jsondoc.h"
#include "halvo/jsonview/jsontreeview.h"
#include "halvo/rates/lkjson.h"
#include "halvo/widgets/adv_column_grid.h"

#include "common/figures.h"
#include "common/local_service.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

using halvo::rates::lkjsonCast;

namespace {

using halvo::app::TForm1;
using halvo::bench::cpuMilliseconds;
using halvo::bench::LocalService;
using halvo::bench::median;

// One press of the button, from the click to the window painted once with everything filled.
double timeOurs(TForm1& form, const QString& token) {
    form.Edt_Token->setText(token);
    QElapsedTimer clock;
    clock.start();
    QTest::mouseClick(form.Btn_CallApi, Qt::LeftButton);
    form.repaint();
    return clock.nsecsElapsed() / 1e6;
}

double timeTheirs(const LocalService& service, const QString& token) {
    const QString command = QStringLiteral("curl -s --cacert '%1' '%2' | jq . > /dev/null")
                                .arg(QString::fromStdString(service.caFile()),
                                     QString::fromStdString(service.url(token.toStdString())));
    QElapsedTimer clock;
    clock.start();
    QProcess shell;
    shell.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), command});
    shell.waitForFinished(600'000);
    return clock.nsecsElapsed() / 1e6;
}

// Peak resident memory of a fresh process that makes one call: this program with --peak.
long peakKilobytes(const LocalService& service, const QString& token) {
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--peak"), token, QString::number(service.port()),
                 QString::fromStdString(service.caFile())});
    child.waitForFinished(600'000);
    return QString::fromUtf8(child.readAllStandardOutput()).trimmed().toLong();
}

int runPeak(const QString& token, int port, const QString& caFile) {
    TForm1 form(nullptr, QString::fromStdString(halvo::bench::urlPrefix(port)),
                halvo::bench::clientOptions(caFile.toStdString()));
    form.show();
    if (!QTest::qWaitForWindowExposed(&form))
        return 1;
    timeOurs(form, token);
    // VmHWM belongs to this process's own memory map; ru_maxrss would also carry the peak of
    // the parent, since Linux keeps it across fork and exec.
    QFile status(QStringLiteral("/proc/self/status"));
    long kilobytes = 0;
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : status.readAll().split('\n'))
            if (line.startsWith("VmHWM:"))
                kilobytes = line.mid(6).trimmed().split(' ').value(0).toLong();
    }
    std::printf("%ld\n", kilobytes);
    return 0;
}

// What each step of a successful command costs on one reply, in the command's order.
void printSteps(TForm1& form, const LocalService& service, const QString& token) {
    QElapsedTimer clock;
    auto lap = [&clock] {
        const double ms = clock.nsecsElapsed() / 1e6;
        clock.restart();
        return ms;
    };
    clock.start();
    const TForm1::WebApiReply reply =
        form.CallWebApi(QString::fromStdString(service.url(token.toStdString())));
    const double call = lap();
    halvo::app::TReplyParse replyParse(reply.body);
    const bool valid = replyParse.isJson();
    const double check = lap();
    const auto parsed = replyParse.reader();
    const double parse = lap();
    form.Mem_Result->Clear();
    form.Mem_Result->addUtf8(reply.body);
    const double memo = lap();
    replyParse.assignTo(*form.JSONDocument1);
    const double document = lap();
    form.JSONTreeView1->show();
    form.JSONTreeView1->setJSONDocument(form.JSONDocument1);
    form.JSONTreeView1->Items().BeginUpdate();
    form.JSONTreeView1->LoadJson();
    form.JSONTreeView1->Items().EndUpdate();
    const double tree = lap();
    form.FillRatesTable(*lkjsonCast<TlkJSONobject>(parsed.get()));
    const double table = lap();
    form.repaint();
    const double paint = lap();
    std::printf("| %s | %.0f | %.0f%s | %.0f | %.0f | %.0f | %.0f | %.0f | %.0f |\n",
                token.toUtf8().constData(), call, check, valid ? "" : " (rejected)", parse, memo,
                document, tree, table, paint);
    std::fflush(stdout);
}

struct StartUp {
    double firstPaintMs = 0;
    double idleCpuMs = 0;
};

StartUp startUp(int idleMs) {
    QProcess probe;
    QElapsedTimer clock;
    clock.start();
    probe.start(QStringLiteral(HALVO_STARTUP_PROBE_PATH),
                {QStringLiteral("--idle"), QString::number(idleMs)});
    StartUp result;
    while (probe.waitForReadyRead(30'000)) {
        while (probe.canReadLine()) {
            const QString line = QString::fromUtf8(probe.readLine()).trimmed();
            if (line == QLatin1String("painted"))
                result.firstPaintMs = clock.nsecsElapsed() / 1e6;
            else if (line.startsWith(QLatin1String("idle_cpu_ms ")))
                result.idleCpuMs = line.mid(12).toDouble();
        }
        if (result.idleCpuMs > 0 || probe.state() == QProcess::NotRunning)
            break;
    }
    probe.waitForFinished(30'000);
    return result;
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
    QApplication app(argc, argv);
    halvo::app::setUpApplication();

    const QStringList args = QCoreApplication::arguments();
    if (args.size() == 5 && args[1] == QLatin1String("--peak"))
        return runPeak(args[2], args[3].toInt(), args[4]);

    int runs = 5;
    bool quick = false;
    bool steps = false;
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--runs") && i + 1 < args.size())
            runs = args[++i].toInt();
        else if (args[i] == QLatin1String("--quick"))
            quick = true;
        else if (args[i] == QLatin1String("--steps"))
            steps = true;
    }

    const LocalService service(HALVO_FAKE_SERVICE_PATH);
    if (!service.ok()) {
        std::fprintf(stderr, "could not start %s\n", HALVO_FAKE_SERVICE_PATH);
        return 1;
    }

    TForm1 form(nullptr, QString::fromStdString(service.prefix()), service.callOptions());
    form.show();
    if (!QTest::qWaitForWindowExposed(&form))
        return 1;

    struct Scenario {
        const char* name;
        QString token;
        double bytes;
    };
    std::vector<Scenario> scenarios = {
        {"1 MB records", QStringLiteral("size-1000000"), 1e6},
        {"1 MB numbers", QStringLiteral("numbers-1000000"), 1e6},
        {"20 MB records", QStringLiteral("size-20000000"), 20e6},
        {"20 MB numbers", QStringLiteral("numbers-20000000"), 20e6},
    };
    if (quick)
        scenarios.resize(2);

    if (steps) {
        // The command's steps: the call, the shared parse (check), the reader's view of it,
        // the memo, the document taking the parse, the tree, the table, the first paint.
        std::printf("| reply | call | check | reader | memo | document | tree | table | paint |\n");
        std::printf("|---|---:|---:|---:|---:|---:|---:|---:|---:|\n");
        for (const Scenario& s : scenarios)
            printSteps(form, service, s.token);
        return 0;
    }

    std::printf("| reply | ours, first call (ms) | ours (ms) | curl + jq (ms) | ratio | tree nodes "
                "| grid rows |\n");
    std::printf("|---|---:|---:|---:|---:|---:|---:|\n");
    for (const Scenario& s : scenarios) {
        std::vector<double> ours, theirs;
        const double first = timeOurs(form, s.token);
        for (int i = 0; i < runs; ++i) {
            ours.push_back(timeOurs(form, s.token));
            theirs.push_back(timeTheirs(service, s.token));
        }
        const double o = median(ours), t = median(theirs);
        std::printf("| %s | %.0f | %.0f | %.0f | %.2fx | %d | %d |\n", s.name, first, o, t, o / t,
                    form.JSONTreeView1->Items().Count(), form.Grd_Results->RowCount() - 1);
        std::fflush(stdout);
    }

    std::printf("\n| measure | value | goal |\n|---|---:|---|\n");
    for (const Scenario& s : scenarios) {
        if (s.bytes < 2e7)
            continue;
        const long kb = peakKilobytes(service, s.token);
        std::printf("| peak memory, %s | %.0f MB (%.1fx the reply) | <= 15x |\n", s.name,
                    kb / 1024.0, kb * 1024.0 / s.bytes);
    }
    std::vector<double> firstPaint, idle;
    for (int i = 0; i < runs; ++i) {
        const StartUp probe = startUp(i == 0 ? 2000 : 1);
        firstPaint.push_back(probe.firstPaintMs);
        if (i == 0)
            idle.push_back(probe.idleCpuMs);
    }
    std::printf("| start-up to first paint | %.0f ms | <= 200 ms |\n", median(firstPaint));
    std::printf("| processor time while idle for 2 s | %.1f ms | ~0 |\n", idle.front());
    const double before = cpuMilliseconds();
    for (int i = 0; i < 10; ++i)
        halvo::app::WaitWithMessages(100);
    std::printf("| processor time during a 100 ms pause | %.2f ms | ~0 |\n",
                (cpuMilliseconds() - before) / 10);
    return 0;
}
