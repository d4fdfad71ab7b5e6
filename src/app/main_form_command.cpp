// TForm1::Btn_CallApiClick: the Call WebAPI command.
#include "halvo/app/main_form.h"

#include "announcer.h"
#include "app_dialogs.h"
#include "call_progress_strip.h"
#include "call_record.h"
#include "command_texts.h"
#include "halvo/app/reply_parse.h"
#include "halvo/app/wait_with_messages.h"
#include "halvo/text/text_utils.h"
#include "halvo/widgets/result_memo.h"

#include "halvo/jsonview/jsondoc.h"
#include "halvo/jsonview/jsontreeview.h"
#include "halvo/memory/large_memory.h"
#include "halvo/rates/lkjson.h"
#include "halvo/widgets/adv_column_grid.h"

#include <QAccessible>
#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <cstddef>
#include <memory>
#include <new>
#include <utility>

namespace halvo::app {

using rates::lkjsonCast;
using rates::TlkJSONbase;
using text::trimControls;

// Counts the running commands; a close requested meanwhile is carried out once the outermost
// one has ended, whichever way it ended.
class TForm1::CommandScope {
public:
    explicit CommandScope(TForm1& form) : FForm(form), FOuterOutcome(std::move(form.FOutcome)) {
        FForm.FOutcome.clear();
        if (++FForm.FCommandDepth == 1)
            FForm.commandBusy(true);
    }
    ~CommandScope() {
        // What a large reply took and the command let go of goes back to the system now,
        // instead of staying with the process until it ends.
        if (FForm.FCommandDepth == 1) {
            halvo::returnFreedMemory();
            FForm.FCancelRequested = false;
        }
        if (--FForm.FCommandDepth == 0)
            FForm.commandBusy(false);
        // Said once the command has ended and the window is no longer busy; a command that
        // showed nothing (the window is closing) says nothing.
        if (!FForm.FOutcome.isEmpty() && !FForm.FClosePending)
            FForm.FAnnouncer->announce(FForm.FOutcome);
        FForm.FOutcome = std::move(FOuterOutcome);
        if (FForm.FCommandDepth == 0 && FForm.FClosePending) {
            FForm.FClosePending = false;
            QTimer::singleShot(0, &FForm, [form = &FForm] { form->close(); });
        }
    }
    CommandScope(const CommandScope&) = delete;
    CommandScope& operator=(const CommandScope&) = delete;

private:
    TForm1& FForm;
    // A command pressed during another's call runs inside it: the outer one's outcome, if it
    // had one yet, is kept for the outer one to say.
    QString FOuterOutcome;
};

namespace {

// The busy cursor over the window while a command works, taken back on every way out of it;
// nested commands stack their own.
class BusyCursor {
public:
    BusyCursor() { QGuiApplication::setOverrideCursor(Qt::BusyCursor); }
    ~BusyCursor() { QGuiApplication::restoreOverrideCursor(); }
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;
};

// Ends a node-list update also when the load throws, so the view repaints again.
class TreeUpdate {
public:
    explicit TreeUpdate(TJSONTreeView& view) : FView(view) { FView.Items().BeginUpdate(); }
    ~TreeUpdate() { FView.Items().EndUpdate(); }
    TreeUpdate(const TreeUpdate&) = delete;
    TreeUpdate& operator=(const TreeUpdate&) = delete;

private:
    TJSONTreeView& FView;
};

// The progress strip goes when the command does, whichever way it ends.
class StripEnd {
public:
    explicit StripEnd(TCallProgressStrip& strip) : FStrip(strip) {}
    ~StripEnd() { FStrip.end(); }
    StripEnd(const StripEnd&) = delete;
    StripEnd& operator=(const StripEnd&) = delete;

private:
    TCallProgressStrip& FStrip;
};

// The record of the call whose outcome is being shown, for the outcome's steps to say what
// they showed; the one of an outer command comes back once this one has ended.
class RecordingScope {
public:
    RecordingScope(TCallRecord*& recording, TCallRecord* record)
        : FRecording(recording), FOuter(recording) {
        FRecording = record;
    }
    ~RecordingScope() { FRecording = FOuter; }
    RecordingScope(const RecordingScope&) = delete;
    RecordingScope& operator=(const RecordingScope&) = delete;

private:
    TCallRecord*& FRecording;
    TCallRecord* FOuter;
};

void recordShown(TCallRecord* record, ReplyVerdict::Kind verdict, const QString& designText) {
    if (!record)
        return;
    record->verdict.kind = verdict;
    record->designText = designText;
    if (verdict == ReplyVerdict::Kind::TooLarge)
        record->verdict.detail = text::utf8FromQString(designText);
}

// A size as the texts below say it: whole megabytes where it is some, bytes otherwise.
QString sizeText(std::size_t bytes) {
    constexpr std::size_t kMegabyte = std::size_t{1} << 20;
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    if (bytes >= kMegabyte && bytes % kMegabyte == 0)
        return english.toString(static_cast<qulonglong>(bytes / kMegabyte)) + QStringLiteral(" MB");
    return english.toString(static_cast<qulonglong>(bytes)) + QStringLiteral(" bytes");
}

// What the tree says in place of the changes when it has none to show.
QString tooLargeToCompare(std::size_t limit) {
    return QStringLiteral("This reply is too large to compare with the previous one (over %1)")
        .arg(sizeText(limit));
}
QString earlierTooLargeToCompare(std::size_t limit) {
    return QStringLiteral("The previous reply was too large to compare with (over %1)")
        .arg(sizeText(limit));
}
QString nothingToCompare() {
    return QStringLiteral("No earlier reply to compare with");
}

} // namespace

void TForm1::Btn_CallApiClick() {
    if (!mayStartCall())
        return;

    const CommandScope scope(*this);
    // Set again only when it differs: a screen reader is told of every text set, and asks
    // after each (about thirty questions), which a call would pay for nothing.
    const QString url = GetApiUrl(Cmb_APIs->currentIndex());
    if (Edt_BaseURL->text() != url)
        Edt_BaseURL->setText(url);
    const BusyCursor busy;
    WaitWithMessages(100);
    letEarlierReplyGo();

    const StripEnd stripEnd(*FCallProgress);
    // The client trims the URL; nothing before it does.
    WebApiReply reply = CallWebApi(Edt_BaseURL->text());
    // The window is closing: what the request brought, if anything, is of no use to anyone.
    if (reply.cancelled)
        return;
    letEarlierCallGo();
    const QTime ended = QTime::currentTime();
    const std::shared_ptr<TCallRecord> record = recordOf(reply, ended);
    {
        const RecordingScope recording(FRecording, record.get());
        if (reply.stopped)
            showCallStopped(ended);
        else if (reply.status != 200)
            showCallFailed(*reply.body, ended);
        else
            showReply(reply.body, ended);
    }
    keepCall(record);
}

bool TForm1::mayStartCall() {
    if (!Btn_CallApi->isEnabled() || !Btn_CallApi->isVisible())
        return false;
    if (trimControls(Edt_Token->text()).isEmpty()) {
        showMessageBox(this, texts::tokenMissing());
        Edt_Token->setFocus();
        return false;
    }
    return true;
}

void TForm1::letEarlierReplyGo() {
    JSONTreeView1->hide();
    Lbl_TotalRows->hide();
    // The memo now shows, under the running call, what an earlier one left: it says so until
    // this call gives it text of its own.
    if (!FMemoCallTime.isEmpty())
        Mem_Result->markEarlier(FMemoCallTime);
    // Nothing shows the hidden tree again before a successful reply replaces it, so the earlier
    // reply's tree and model go now: held through the call, they would stand beside the new
    // reply's parse and double what a later call needs at its peak.
    JSONTreeView1->Items().Clear();
    JSONDocument1->setJsonText(QString());
    // Their pages go back to the system before the request: kept for reuse, they would count
    // in the peak beside whatever of the new reply does not fit in them.
    halvo::returnFreedMemory();
}

void TForm1::showCallStopped(const QTime& ended) {
    showRatesAsOutdated();
    Mem_Result->Clear();
    Mem_Result->add(texts::callCancelled());
    recordShown(FRecording, ReplyVerdict::Kind::NotChecked, texts::callCancelled());
    memoShowsCallOf(ended);
    tellOutcome({texts::callCancelled()}, true);
}

void TForm1::showCallFailed(const std::string& errorText, const QTime& ended) {
    showRatesAsOutdated();
    Mem_Result->Clear();
    Mem_Result->add(texts::errorHeading());
    const QString shown = texts::errorLines(errorText);
    Mem_Result->add(shown);
    recordShown(FRecording, ReplyVerdict::Kind::NotChecked, shown);
    memoShowsCallOf(ended);
    tellOutcome({texts::errorHeading(), firstLine(shown)}, true);
}

void TForm1::showReply(const std::shared_ptr<const std::string>& body, const QTime& ended) {
    FCallProgress->showReading();

    // What a reply needs beyond what its parse counted in advance (the reader's objects, the
    // tree's rows, the table's cells) can still run out of memory: then all of it is let go
    // and the memo says so, as for a reply refused before its parse.
    bool fillStarted = false;
    try {
        // One parse of the reply's bytes serves the check, the reader and the document (see
        // TReplyParse); IsValidJson(reply.Body) is exactly replyParse.isJson().
        TReplyParse replyParse(body);
        if (!replyParse.isJson()) {
            showReplyNotJson(replyParse, body, ended);
            return;
        }

        const std::unique_ptr<TlkJSONbase> parsed = replyParse.reader();
        const TlkJSONobject* replyObject = lkjsonCast<TlkJSONobject>(parsed.get());
        if (!replyObject) {
            recordShown(FRecording, ReplyVerdict::Kind::NotObject, QString());
            showRatesAsOutdated();
            // Nothing else changed: the status line is all there is to hear.
            tellOutcome({Lbl_HttpStatus->text()}, true);
            return;
        }

        recordShown(FRecording, ReplyVerdict::Kind::Json, QString());
        showReplyText(body, ended);
        showReplyTree(replyParse, body);
        FRatesTime = ended;
        Grd_Results->setOutdated(QString());
        fillStarted = true;
        FillRatesTable(*replyObject);
        tellSuccess();
    } catch (const std::bad_alloc&) {
        showReplyOutOfMemory(fillStarted, ended);
    }
}

void TForm1::showReplyNotJson(const TReplyParse& replyParse,
                              const std::shared_ptr<const std::string>& body, const QTime& ended) {
    showRatesAsOutdated();
    Mem_Result->Clear();
    Mem_Result->add(texts::errorHeading());
    // A reply refused unparsed because it could not be shown says so instead of being called
    // malformed.
    QString said;
    if (replyParse.tooLarge()) {
        said = replyParse.tooLargeText();
        Mem_Result->add(said);
    } else {
        Mem_Result->addUtf8(body, texts::formatErrorPrefix());
        said = texts::formatErrorPrefix() + firstLineOfUtf8(*body);
    }
    recordShown(FRecording,
                replyParse.tooLarge() ? ReplyVerdict::Kind::TooLarge : ReplyVerdict::Kind::NotJson,
                said);
    if (FRecording && replyParse.stopPoint()) {
        FRecording->verdict.position = replyParse.stopPoint()->offset;
        FRecording->verdict.detail = "expected " + replyParse.stopPoint()->expected;
    }
    memoShowsCallOf(ended);
    tellOutcome({texts::errorHeading(), firstLine(said)}, true);
}

void TForm1::showReplyText(const std::shared_ptr<const std::string>& body, const QTime& ended) {
    Mem_Result->Clear();
    Mem_Result->add(texts::successMessage());
    Mem_Result->add(texts::separator());
    // Under the tree the memo is not seen: the reply's UTF-16 is made only if someone looks.
    Mem_Result->addUtf8(body);
    memoShowsCallOf(ended);
}

void TForm1::showReplyTree(TReplyParse& replyParse,
                           const std::shared_ptr<const std::string>& body) {
    replyParse.assignTo(*JSONDocument1);
    JSONTreeView1->show();
    JSONTreeView1->setJSONDocument(JSONDocument1);
    {
        const TreeUpdate update(*JSONTreeView1);
        JSONTreeView1->LoadJson();
    }
    showReplyChanges(body);
}

void TForm1::showReplyChanges(const std::shared_ptr<const std::string>& body) {
    const TJSONValue* later = JSONDocument1->RootValue();
    const bool tooLarge = body->size() > FCompareMaxBytes;
    jsonview::TRowChanges changes;
    if (tooLarge) {
        changes.note = tooLargeToCompare(FCompareMaxBytes);
    } else if (FCompareBasisTooLarge) {
        changes.note = earlierTooLargeToCompare(FCompareMaxBytes);
    } else if (!FCompareBasis || !later) {
        changes.note = nothingToCompare();
    } else {
        // Here, after the tree's load, on the GUI thread as the parse is: it reads the model
        // the tree reads and costs about one parse of the earlier bytes, which the command is
        // busy for anyway; what it keeps grows with the changes only.
        json::TJSONCompareOptions options;
        options.maxBytes = FCompareMaxBytes;
        // The tree needs the changes of the rows it shows, kept until the next call: no more
        // than the smaller reply's size (a small reply after a large one would otherwise keep
        // the paths of all that went, up to the large one's size); past it they are counted.
        options.maxKeptBytes =
            std::max(json::kJSONCompareMinKeptBytes, std::min(FCompareBasis->size(), body->size()));
        changes.changes = std::make_shared<const json::TJSONChanges>(
            json::compareReplies(*FCompareBasis, *later, options));
    }
    // The earlier bytes go now: the next reply is compared with this one. A reply too large to
    // compare is not kept at all, so that what the window holds between calls stays bounded.
    FCompareBasis = tooLarge ? nullptr : body;
    FCompareBasisTooLarge = tooLarge;
    JSONTreeView1->setRowChanges(std::move(changes));
}

void TForm1::showReplyOutOfMemory(bool fillStarted, const QTime& ended) {
    JSONTreeView1->hide();
    JSONTreeView1->Items().Clear();
    JSONDocument1->setJsonText(QString());
    Lbl_TotalRows->hide();
    if (fillStarted) {
        // Part of the new rates would stand under the old call's time.
        Grd_Results->ClearNormalCells();
        Grd_Results->setRowCount(2);
    } else {
        showRatesAsOutdated();
    }
    halvo::returnFreedMemory();
    Mem_Result->Clear();
    Mem_Result->add(texts::errorHeading());
    Mem_Result->add(texts::replyOutOfMemory());
    recordShown(FRecording, ReplyVerdict::Kind::TooLarge, texts::replyOutOfMemory());
    memoShowsCallOf(ended);
    tellOutcome({texts::errorHeading(), texts::replyOutOfMemory()}, !fillStarted);
}

void TForm1::tellSuccess() {
    // The count beside the table, which every success shows.
    tellOutcome(
        {Lbl_HttpStatus->text(), Lbl_TotalRowsCaption->text() + u' ' + Lbl_TotalRows->text()},
        false);
}

void TForm1::tellOutcome(const QStringList& parts, bool ratesOfEarlierCall) {
    QStringList said = parts;
    if (ratesOfEarlierCall && !FRatesTime.isNull())
        said << texts::ratesOfEarlierCall(FRatesTime.toString(QStringLiteral("HH:mm:ss")));
    FOutcome = spokenSentences(said);
}

void TForm1::commandBusy(bool busy) {
    if (busy)
        FBusySpoken->start();
    else
        FBusySpoken->stop();
    QAccessible::State changed;
    changed.busy = true;
    QAccessibleStateChangeEvent event(this, changed);
    QAccessible::updateAccessibility(&event);
}
void TForm1::memoShowsCallOf(const QTime& ended) {
    FMemoCallTime = ended.toString(QStringLiteral("HH:mm:ss"));
    Mem_Result->markCurrent();
}

void TForm1::showRatesAsOutdated() {
    if (FRatesTime.isNull())
        return;
    Grd_Results->setOutdated(QStringLiteral("Rates of the call at ") +
                             FRatesTime.toString(QStringLiteral("HH:mm:ss")));
}

} // namespace halvo::app
