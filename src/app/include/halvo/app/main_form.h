// TForm1: the main window. Its members are the window's controls in their fixed order; the
// window owns them all. The handlers (FormShow, Cmb_APIsChange, Btn_CallApiClick) run behind
// guardHandler, so an exception that leaves one ends in the application's error box.
//
// The operations are split over several files by concern: main_form.cpp (construction, reset,
// URL), main_form_call.cpp (the web service call and the reply check), main_form_command.cpp
// (the Call WebAPI command). The request itself runs on a thread of its own (see off_thread.h);
// a strip over the memo says what it is doing, Escape cancels it (the memo says so) and closing
// the window cancels it (nothing of it is shown). Every member of the window is touched on the
// GUI thread only.
#pragma once

#include "halvo/json/json_compare.h"
#include "halvo/net/web_client.h"
#include "halvo/rates/rates_seen.h"

#include <QString>
#include <QStringList>
#include <QTime>
#include <QWidget>

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;
class TAdvColumnGrid;
class TJSONDocument;
class TJSONTreeView;
class TlkJSONobject;

namespace halvo::rates {
class TRatesBasis;
}
namespace halvo::widgets {
class TResultMemo;
}

namespace halvo::app {

using widgets::TResultMemo;
class TAnnouncer;
class TCallDetailsWindow;
class TCallHistory;
class TCallProgressStrip;
class TCallWatch;
class TReplyParse;
struct TCallRecord;

class TForm1 : public QWidget {
public:
    // endpointPrefix: the text GetApiUrl puts before the token; callOptions: what CallWebApi
    // passes to the client. Tests point a window at a local server with them.
    explicit TForm1(QWidget* parent = nullptr, QString endpointPrefix = QString(),
                    halvo::net::CallOptions callOptions = {});
    ~TForm1() override;

    QPushButton* Btn_CallApi = nullptr;
    QLineEdit* Edt_BaseURL = nullptr;
    TResultMemo* Mem_Result = nullptr;
    QLabel* Lbl_IndyVersionCaption = nullptr;
    TJSONTreeView* JSONTreeView1 = nullptr;
    TJSONDocument* JSONDocument1 = nullptr;
    QComboBox* Cmb_APIs = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* Label3 = nullptr;
    QLineEdit* Edt_Token = nullptr;
    QLabel* Lbl_IndyVersion = nullptr;
    QLabel* Lbl_HttpStatusCaption = nullptr;
    QLabel* Lbl_HttpStatus = nullptr;
    TAdvColumnGrid* Grd_Results = nullptr;
    QLabel* Lbl_TotalRowsCaption = nullptr;
    QLabel* Lbl_TotalRows = nullptr;
    QLabel* Image1 = nullptr;
    QLabel* Image2 = nullptr;

    // Handlers.
    void FormShow();
    void Cmb_APIsChange();
    void Btn_CallApiClick();

    // Operations.
    struct WebApiReply {
        // The reply text (or the client's error text) as UTF-8, shared by the check, the
        // reader, the document and the memo rather than copied or converted for each.
        std::shared_ptr<const std::string> body;
        int status = 0;
        // The window was closed during the request: nothing of it is shown.
        bool cancelled = false;
        // Escape cancelled the request: the labels say how far it got, the command says it was
        // cancelled.
        bool stopped = false;
        // What the client kept of the call, for the call details window.
        halvo::net::CallReport report;
        std::shared_ptr<const std::string> receivedBody;
    };
    QString GetApiUrl(int itemIndex) const;
    WebApiReply CallWebApi(const QString& url);
    bool IsValidJson(const QString& reply) const;
    void FillRatesTable(const TlkJSONobject& reply);

    QString endpointPrefix() const { return FEndpointPrefix; }
    // True while a Call WebAPI command runs (nested presses included).
    bool commandRunning() const { return FCommandDepth > 0; }
    // What Escape does while a command runs: its pause ends and its request is cancelled.
    void cancelCall();
    // The strip over the memo that says what the running call is doing.
    TCallProgressStrip* callProgressStrip() const { return FCallProgress; }
    // What the window says to a screen reader without moving the focus: a call's outcome once
    // it ends, a slow call's line once it has run a while, the call's explanation on Ctrl+I.
    TAnnouncer* announcer() const { return FAnnouncer; }
    // The last call that ended (shown, failed or stopped by Escape), as the call details window
    // shows it; null before the first.
    std::shared_ptr<const TCallRecord> lastCall() const { return FLastCall; }
    // What the last fill of the rates table showed of each rate; left as it was by a call that
    // did not fill the table.
    const halvo::rates::TRatesSeen& ratesSeen() const { return FRatesSeen; }
    // The calls of this run, as the call details window lists them (call_history.h).
    const TCallHistory& callHistory();
    // Ctrl+I, "Call details..." and the status line open it; null until first opened.
    TCallDetailsWindow* callDetailsWindow() const { return FDetails; }
    // Shows (or raises) the call details window; activate: it takes the keyboard.
    void openCallDetails(bool activate = true);
    // The largest reply the tree compares with the one before it (halvo/json/json_compare.h);
    // tests make it small rather than send 64 MB.
    void setCompareMaxBytes(std::size_t bytes) { FCompareMaxBytes = bytes; }
    // The watch that repeats Call WebAPI, from the call details window (main_form_watch.cpp).
    TCallWatch& callWatch() const;
    // Told of each call the window keeps (see lastCall), as it ends.
    void onCallKept(std::function<void(const TCallRecord&)> listener);
    // How long a call runs before the announcer says what it is doing.
    static constexpr int kBusySpokenAfterMs = 1000;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ResetControls();
    void createControls();
    void placeControls();
    void setUpGrid();
    void setUpTabOrder();
    void connectHandlers();
    // Lets the memo take the keyboard only while it can be seen, that is while the tree that
    // lies over it is hidden.
    void followMemoCover();
    // The steps of Btn_CallApiClick (main_form_command.cpp), in their order.
    bool mayStartCall();
    void letEarlierReplyGo();
    void showCallStopped(const QTime& ended);
    void showCallFailed(const std::string& errorText, const QTime& ended);
    void showReply(const std::shared_ptr<const std::string>& body, const QTime& ended);
    void showReplyNotJson(const TReplyParse& replyParse,
                          const std::shared_ptr<const std::string>& body, const QTime& ended);
    void showReplyText(const std::shared_ptr<const std::string>& body, const QTime& ended);
    void showReplyTree(TReplyParse& replyParse, const std::shared_ptr<const std::string>& body);
    // The tree marks what changed since the last reply it showed, whose bytes it kept; then it
    // keeps this one's instead.
    void showReplyChanges(const std::shared_ptr<const std::string>& body);
    // After a reply that ran out of memory once parsed; fillStarted: the grid had begun to
    // take the new rates.
    void showReplyOutOfMemory(bool fillStarted, const QTime& ended);
    // After a call that did not fill the grid: the rates it shows are those of the last
    // success, drawn as outdated with the time of that success (nothing when none came yet).
    void showRatesAsOutdated();
    // The memo now holds the text of the call that ended at `ended`.
    void memoShowsCallOf(const QTime& ended);
    // What the command ending now is to say once it has ended: parts, then, when the table
    // still holds an earlier success's rates, that they are of that call.
    void tellOutcome(const QStringList& parts, bool ratesOfEarlierCall);
    // After a success: the status line and the row count.
    void tellSuccess();
    // The outermost command starts or ends: assistive technology sees the window busy.
    void commandBusy(bool busy);
    // Ctrl+I: the last call's explanation, spoken.
    void speakExplanation();
    // Where the call details window opens from: the menus of the memo, the tree and the table,
    // and the status line.
    void connectCallDetails();
    // What the call that just ended leaves for the call details window (main_form_record.cpp).
    // Runs before the reply is parsed: the history makes room for the parse here.
    std::shared_ptr<TCallRecord> recordOf(WebApiReply& reply, const QTime& ended);
    void keepCall(std::shared_ptr<TCallRecord> record);
    // A new call's reply is in: the last call's body goes now, as the memo's and the tree's
    // do, rather than stand beside the new reply's tree at its peak.
    void letEarlierCallGo();
    // The outcome's step records what it showed here while a command shows its outcome.
    TCallRecord* FRecording = nullptr;
    std::shared_ptr<const TCallRecord> FLastCall;
    TCallDetailsWindow* FDetails = nullptr;
    std::vector<std::function<void(const TCallRecord&)>> FCallKept;
    // The watch with its clock and timer; shared only for a deleter made where it is whole.
    struct WatchParts;
    std::shared_ptr<WatchParts> FWatch;
    void setUpWatch();
    void tellCallKept() const;
    // Made with the first call or the first look at it; shared, so that its type stays out of
    // this header.
    std::shared_ptr<TCallHistory> FHistory;

    TCallProgressStrip* FCallProgress = nullptr;
    TAnnouncer* FAnnouncer = nullptr;
    QTimer* FBusySpoken = nullptr;
    // The outcome of the command now ending, said when it has (see CommandScope).
    QString FOutcome;
    // The last call's explanation as spoken: one line of sentences; empty before the first.
    QString FExplanation;

    class CommandScope;

    QString FEndpointPrefix;
    halvo::net::CallOptions FCallOptions;
    // The request now running, for a close to cancel; null between requests.
    std::shared_ptr<halvo::net::CallCancel> FCallCancel;
    int FCommandDepth = 0;
    bool FClosePending = false;
    // Escape came while the command ran: its request is not made, or is cancelled.
    bool FCancelRequested = false;
    bool FCentred = false;
    halvo::rates::TRatesSeen FRatesSeen;
    // What the next fill's marks compare with: the last successful fill's prices (rates_basis.h).
    std::shared_ptr<const halvo::rates::TRatesBasis> FRatesBasis;
    // Local time of the success that filled the grid; null while it holds the reset table.
    QTime FRatesTime;
    // "HH:mm:ss" of the call whose text the memo holds; empty while it holds no call's text.
    QString FMemoCallTime;
    // The last reply the tree showed, its bytes shared with the memo: what the next one is
    // compared with. The one thing of an earlier call kept through the next (what the peak pays
    // for it is its size, and only up to FCompareMaxBytes); null before the first, and after
    // one too large to compare (FCompareBasisTooLarge).
    std::shared_ptr<const std::string> FCompareBasis;
    bool FCompareBasisTooLarge = false;
    std::size_t FCompareMaxBytes = halvo::json::kJSONCompareMaxBytes;
};

// The single instance the program creates; null before and after it lives.
extern TForm1* Form1;

} // namespace halvo::app
