#include "json_find_runner.h"

#include "halvo/json/json_typed_find.h"
#include "halvo/text/qt_units.h"

#include <QMetaObject>

#include <new>
#include <utility>

namespace halvo::find::detail {

void findTypedText(const TJSONValue& root, const QString& text, const std::atomic<bool>& stop,
                   TFindOutcome& outcome) {
    const std::u16string_view typed = halvo::text::unitsOf(text);
    halvo::json::TTypedFindResult found;
    halvo::json::findTyped(root, typed, stop, found);
    outcome.matches = std::move(found.matches);
    if (!found.error.empty())
        outcome.error = QString::fromStdString(found.error);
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
    job->text.assign(halvo::text::unitsOf(text));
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
                const QString text = halvo::text::qStringFromUnits(job->text);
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

} // namespace halvo::find::detail
