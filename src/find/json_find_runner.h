// Runs the finds of a find bar on a thread of its own, so that typing never waits for one: each
// new find stops the one that runs, and only the newest one's outcome is handed back, on the
// thread that owns the runner, through its event loop.
//
// What a find reads is the model, which nothing changes while it is shown; the runner holds a
// share of it until the find is done, so the document may let it go meanwhile.
//
// A find is stopped at once (within a few thousand steps of a regular expression's engine) by a
// newer find, by cancel() and by the runner's destruction, which joins its thread: a window that
// closes while a find runs lets its process end.
//
// Error contract: start() may throw std::bad_alloc; what fails inside a find (memory
// included) comes back as the outcome's error text.
#pragma once

#include "halvo/json/json_value.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace halvo::find::detail {

struct TFindOutcome {
    std::uint64_t generation = 0;
    // Positions in document order (rows of the fully expanded tree), ascending.
    std::vector<std::uint32_t> matches;
    // Empty when the find ran; otherwise why it did not ("at 7: expected ']'").
    QString error;
};

// What finds one text in one model: fills outcome, checking stop now and then.
using TFindFunction = std::function<void(const TJSONValue& root, const QString& text,
                                         const std::atomic<bool>& stop, TFindOutcome& outcome)>;

// What was typed, found by halvo::json::findTyped (a JSONPath query when it starts with '$', else
// text), its error as the outcome's.
void findTypedText(const TJSONValue& root, const QString& text, const std::atomic<bool>& stop,
                   TFindOutcome& outcome);

class TFindRunner : public QObject {
    Q_OBJECT

public:
    explicit TFindRunner(TFindFunction find = findTypedText, QObject* parent = nullptr);
    ~TFindRunner() override;

    // Starts finding text in root and returns the find's generation; the find that was running
    // stops. An outcome comes back only for the newest generation.
    std::uint64_t start(std::shared_ptr<const TJSONValue> root, const QString& text);
    // Stops the running find; no outcome comes back for it.
    void cancel();
    std::uint64_t generation() const { return FGeneration.load(); }
    // Whether a find is waiting or running on the runner's thread.
    bool busy() const { return FBusy.load(); }

Q_SIGNALS:
    void finished(const halvo::find::detail::TFindOutcome& outcome);

private:
    struct Job {
        std::uint64_t generation = 0;
        std::shared_ptr<const TJSONValue> root;
        // A copy of its own: a QString shared with the GUI thread would be released through
        // Qt's reference count, out of sight of the thread checker.
        std::u16string text;
    };
    void work();
    // On the runner's thread: hands over the newest outcome, if any.
    void deliver();

    TFindFunction FFind;
    std::mutex FMutex;
    std::condition_variable FWake;
    bool FQuit = false;                  // guarded by FMutex
    bool FRunning = false;               // guarded by FMutex: the worker holds a job
    std::unique_ptr<Job> FPending;       // guarded by FMutex
    std::unique_ptr<TFindOutcome> FDone; // guarded by FMutex
    std::atomic<std::uint64_t> FGeneration{0};
    // Set when the running find is outdated; reset by the worker as it takes a job.
    std::atomic<bool> FStop{false};
    // From start() until the worker is done with the job, or cancel() found it not yet taken.
    std::atomic<bool> FBusy{false};
    std::thread FThread;
};

} // namespace halvo::find::detail
