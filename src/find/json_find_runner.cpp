#include "json_find_runner.h"

#include "halvo/json/json_query.h"
#include "halvo/json/json_text_find.h"

#include <QMetaObject>

#include <new>

namespace halvo::jsonview::detail {

namespace {

void findQuery(const TJSONValue& root, std::u16string_view query, const std::atomic<bool>& stop,
               TFindOutcome& outcome) {
    halvo::json::QueryError error;
    const halvo::json::JsonQuery compiled = halvo::json::JsonQuery::compile(query, error);
    if (!compiled.valid()) {
        // "at 7: expected ']'": where the query went wrong, shown in the count's place.
        outcome.error = QString::fromStdString(error.message());
        return;
    }
    halvo::json::EvalOptions options;
    options.stop = &stop;
    options.timeLimit = kFindQueryTimeLimit;
    const halvo::json::EvalResult result = compiled.evaluate(root, options);
    if (result.status == halvo::json::EvalStatus::Stopped)
        return; // a newer find took over: this outcome is never shown
    if (result.status != halvo::json::EvalStatus::Ok) {
        outcome.error = QString::fromStdString(result.message);
        return;
    }
    // A nodelist is in the query's order with duplicates kept; rows are in document order, once.
    std::vector<const TJSONValue*> values;
    values.reserve(result.nodes.size());
    for (std::size_t i = 0; i < result.nodes.size(); ++i)
        values.push_back(&result.nodes.value(i));
    outcome.matches = halvo::json::orderOfValues(root, values, &stop);
}

void findText(const TJSONValue& root, std::u16string_view text, const std::atomic<bool>& stop,
              TFindOutcome& outcome) {
    class Collect final : public halvo::json::TTextFindVisitor {
    public:
        explicit Collect(std::vector<std::uint32_t>& out) : FOut(out) {}
        bool found(const halvo::json::TJSONPlace& place) override {
            FOut.push_back(static_cast<std::uint32_t>(place.order));
            return true;
        }

    private:
        std::vector<std::uint32_t>& FOut;
    } collect(outcome.matches);
    const halvo::json::TTextNeedle needle(text);
    halvo::json::findText(root, needle, collect, &stop);
}

} // namespace

void findTypedText(const TJSONValue& root, const QString& text, const std::atomic<bool>& stop,
                   TFindOutcome& outcome) {
    const std::u16string_view typed(reinterpret_cast<const char16_t*>(text.utf16()),
                                    static_cast<std::size_t>(text.size()));
    if (!typed.empty() && typed.front() == u'$')
        findQuery(root, typed, stop, outcome);
    else
        findText(root, typed, stop, outcome);
}

TFindRunner::TFindRunner(TFindFunction find, QObject* parent)
    : QObject(parent), FFind(std::move(find)), FThread([this] { work(); }) {}

TFindRunner::~TFindRunner() {
    {
        const std::lock_guard<std::mutex> lock(FMutex);
        FQuit = true;
        FPending.reset();
    }
    FStop = true;
    FWake.notify_one();
    // Joined before the QObject goes: no outcome is posted to a runner that is being destroyed.
    FThread.join();
}

std::uint64_t TFindRunner::start(std::shared_ptr<const TJSONValue> root, const QString& text) {
    auto job = std::make_unique<Job>();
    job->root = std::move(root);
    job->text.assign(reinterpret_cast<const char16_t*>(text.utf16()),
                     static_cast<std::size_t>(text.size()));
    {
        // Under the lock, so that the worker cannot take the new job before the old one is
        // told to stop (it clears the flag as it takes a job).
        const std::lock_guard<std::mutex> lock(FMutex);
        job->generation = ++FGeneration;
        FPending = std::move(job);
        FStop = true;
        FBusy = true;
    }
    FWake.notify_one();
    return FGeneration.load();
}

void TFindRunner::cancel() {
    {
        const std::lock_guard<std::mutex> lock(FMutex);
        ++FGeneration;
        FPending.reset();
        FStop = true;
        if (!FRunning)
            FBusy = false;
    }
}

void TFindRunner::work() {
    for (;;) {
        std::unique_ptr<Job> job;
        {
            std::unique_lock<std::mutex> lock(FMutex);
            FWake.wait(lock, [this] { return FQuit || FPending; });
            if (FQuit)
                return;
            job = std::move(FPending);
            FStop = false;
            FRunning = true;
        }
        auto outcome = std::make_unique<TFindOutcome>();
        outcome->generation = job->generation;
        try {
            if (job->root) {
                const QString text(reinterpret_cast<const QChar*>(job->text.data()),
                                   static_cast<qsizetype>(job->text.size()));
                FFind(*job->root, text, FStop, *outcome);
            }
        } catch (const std::bad_alloc&) {
            outcome->matches = {};
            outcome->error = QStringLiteral("Not enough memory to find this");
        }
        // The model goes on this thread if the document let it go meanwhile: the user does not
        // wait for that either.
        job.reset();
        {
            const std::lock_guard<std::mutex> lock(FMutex);
            FRunning = false;
            if (!FPending)
                FBusy = false;
            if (FStop || outcome->generation != FGeneration.load())
                continue;
            FDone = std::move(outcome);
        }
        // Only a wake-up crosses through Qt's queue; the outcome itself is handed over under
        // the mutex.
        QMetaObject::invokeMethod(this, &TFindRunner::deliver, Qt::QueuedConnection);
    }
}

void TFindRunner::deliver() {
    std::unique_ptr<TFindOutcome> outcome;
    {
        const std::lock_guard<std::mutex> lock(FMutex);
        outcome = std::move(FDone);
    }
    if (outcome && outcome->generation == FGeneration.load())
        Q_EMIT finished(*outcome);
}

} // namespace halvo::jsonview::detail
