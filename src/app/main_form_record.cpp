// TForm1 and the call details window: what the window keeps of each call and where the
// details open from.
#include "halvo/app/main_form.h"

#include "announcer.h"
#include "call_details_window.h"
#include "call_diagnosis.h"
#include "call_facts.h"
#include "call_history.h"
#include "call_record.h"
#include "command_texts.h"

#include "halvo/text/qt_units.h"
#include "halvo/text/text_utils.h"

#include "halvo/jsonview/jsontreeview.h"
#include "halvo/memory/large_memory.h"
#include "halvo/memory/memory_budget.h"
#include "halvo/widgets/adv_column_grid.h"
#include "halvo/widgets/result_memo.h"

#include <QAction>
#include <QLabel>
#include <QMenu>

#include <chrono>
#include <utility>

namespace halvo::app {

const TCallHistory& TForm1::callHistory() {
    if (!FHistory)
        FHistory = std::make_shared<TCallHistory>();
    return *FHistory;
}

std::shared_ptr<TCallRecord> TForm1::recordOf(WebApiReply& reply, const QTime& ended) {
    // The reply is about to be parsed: what the history keeps must not take the room its parse
    // would have had without it.
    if (FHistory && reply.status == 200 && reply.body &&
        FHistory->makeRoomFor(reply.body->size(), memory::spareBytes()) > 0)
        halvo::returnFreedMemory();
    auto record = std::make_shared<TCallRecord>();
    record->endedLocal = ended;
    record->endedAt = std::chrono::system_clock::now();
    record->report = std::move(reply.report);
    record->status = reply.status;
    record->stopped = reply.stopped;
    if (!record->report.requests.empty()) {
        const halvo::net::RequestReport& last = record->report.requests.back();
        record->statusLine = last.statusLine;
        record->bodyCut = last.bodyCut;
        // An error reply's body is the report's; a 200's is the result the memo shares.
        // Read by its charset, as a result would be; Save writes the bytes as they came.
        if (reply.status != 200 && !last.body.empty()) {
            bool decoded = false;
            record->body =
                std::make_shared<const std::string>(halvo::net::keptBodyText(last, &decoded));
            if (decoded)
                record->receivedBody = std::make_shared<const std::string>(last.body);
        }
    }
    if (reply.status == 200 && !reply.stopped) {
        record->body = reply.body;
        record->receivedBody = reply.receivedBody;
    }
    return record;
}

void TForm1::keepCall(std::shared_ptr<TCallRecord> record) {
    FLastCall = std::move(record);
    // The rates are this call's when it filled the table (as FRatesTime says); otherwise the
    // table still holds an earlier call's, which are not this one's.
    const bool filled = !FRatesTime.isNull() && FRatesTime == FLastCall->endedLocal &&
                        FLastCall->verdict.kind == ReplyVerdict::Kind::Json;
    bool counted = false;
    const int rows = filled ? Lbl_TotalRows->text().toInt(&counted) : -1;
    callHistory();
    FHistory->add(FLastCall, filled ? FRatesSeen : halvo::rates::TRatesSeen{},
                  filled && counted ? rows : -1, memory::spareBytes());
    if (FDetails)
        FDetails->followCall(FLastCall);
    tellCallKept();
}

void TForm1::letEarlierCallGo() {
    if (FLastCall && (FLastCall->body || FLastCall->receivedBody)) {
        auto kept = std::make_shared<TCallRecord>(*FLastCall);
        kept->body.reset();
        kept->receivedBody.reset();
        FLastCall = std::move(kept);
    }
    if (FDetails)
        FDetails->letReplyGo();
}

void TForm1::openCallDetails(bool activate) {
    if (!FDetails) {
        FDetails = new TCallDetailsWindow(this);
        FDetails->setHistory(&callHistory());
        FDetails->showCall(FLastCall);
    }
    FDetails->open(activate);
}

void TForm1::speakExplanation() {
    if (!FLastCall || FExplanation.isEmpty()) {
        FAnnouncer->announce(texts::noCallYet());
        return;
    }
    // What happened in plain words first, then the steps: the window's summary, spoken where
    // the user is.
    const QString diagnosis =
        text::withVisibleControls(text::qStringFromUtf8(diagnose(outcomeOf(*FLastCall))));
    FAnnouncer->announce(diagnosis.isEmpty() ? FExplanation : diagnosis + u' ' + FExplanation);
}

void TForm1::connectCallDetails() {
    auto* open = new QAction(QStringLiteral("Call details..."), this);
    open->setObjectName(QStringLiteral("CallDetailsAction"));
    connect(open, &QAction::triggered, this, [this] { openCallDetails(); });
    Mem_Result->addContextMenuAction(open);
    for (QMenu* menu : {JSONTreeView1->contextMenu(), Grd_Results->contextMenu()}) {
        menu->addSeparator();
        menu->addAction(open);
    }
    // The status line opens it too; its labels take no focus, so a double-click is what
    // reaches them (Enter too, should they ever take the focus).
    Lbl_HttpStatus->installEventFilter(this);
    Lbl_HttpStatusCaption->installEventFilter(this);
}

} // namespace halvo::app
