// TForm1's service call and reply check.
#include "halvo/app/main_form.h"

#include "announcer.h"
#include "call_details_window.h"
#include "call_progress_strip.h"
#include "call_tooltip.h"
#include "halvo/app/reply_parse.h"
#include "off_thread.h"

#include "halvo/app/rates_grid.h"
#include "halvo/text/text_utils.h"

#include <QLabel>
#include <QUrl>

#include <memory>

namespace halvo::app {

namespace {

void showLabel(QLabel* label, const QString& text) {
    label->setText(text);
    label->adjustSize();
    label->show();
}

} // namespace

TForm1::WebApiReply TForm1::CallWebApi(const QString& url) {
    // The request runs off the GUI thread so that the window stays alive meanwhile; it gets
    // its own copies of what it needs and its result is read only after it has ended.
    // A close of the window cancels it through FCallCancel, from this thread, while the
    // worker is inside the call.
    halvo::net::WebApiResult result;
    halvo::net::CallOptions options = FCallOptions;
    options.cancel = std::make_shared<halvo::net::CallCancel>();
    FCallCancel = options.cancel;
    // A close or Escape during the pause before the request: the request is not made at all.
    if (FClosePending || FCancelRequested)
        options.cancel->cancel();
    const struct Forget {
        std::shared_ptr<halvo::net::CallCancel>& cancel;
        bool& cancelRequested;
        ~Forget() {
            cancel.reset();
            cancelRequested = false;
        }
    } forget{FCallCancel, FCancelRequested};
    options.progress =
        FCallProgress->begin(QUrl(text::trimControls(url), QUrl::TolerantMode).host());
    runOffGuiThread(
        [&result, url = url.toStdString(), options] {
            result = halvo::net::callWebApi(url, options);
        },
        [this] { cancelCall(); },
        // The details window is not the design's: its watch's Stop must work
        // while the call it made runs.
        [this](const QWindow* window) { return FDetails && FDetails->windowHandle() == window; });

    WebApiReply reply;
    // Also a close (or Escape) that came after the call had ended but before its outcome was
    // shown: what was asked for is what happens.
    if (result.cancelled || options.cancel->cancelled()) {
        if (FClosePending || !FCancelRequested) {
            reply.cancelled = true;
            return reply;
        }
        reply.stopped = true;
        result.statusLine.clear();
    }

    // The status line is shown as the server sent it, byte for byte, its controls as marks.
    showLabel(Lbl_HttpStatus,
              text::withVisibleControls(QString::fromLatin1(
                  result.statusLine.data(), static_cast<qsizetype>(result.statusLine.size()))));
    showLabel(Lbl_IndyVersion, QString::fromStdString(halvo::net::versionText()));

    const QString explanation = callReportToolTip(result.report);
    Lbl_HttpStatusCaption->setToolTip(explanation);
    Lbl_HttpStatus->setToolTip(explanation);
    // Without a description of their own, the labels would hand screen readers the markup.
    const QString spoken = callReportPlainText(result.report);
    Lbl_HttpStatusCaption->setAccessibleDescription(spoken);
    Lbl_HttpStatus->setAccessibleDescription(spoken);
    FExplanation = spokenSentences(spoken.split(u'\n'));

    reply.report = std::move(result.report);
    if (reply.stopped)
        return reply;
    reply.body = std::make_shared<const std::string>(std::move(result.body));
    reply.status = result.status;
    if (result.receivedBody)
        reply.receivedBody = std::make_shared<const std::string>(std::move(*result.receivedBody));
    return reply;
}

bool TForm1::IsValidJson(const QString& reply) const {
    // The reply counts as JSON exactly when a tree view could show it; TReplyParse says why
    // its parse answers that without building the tree. It reads the reply's UTF-8, made here.
    return TReplyParse(reply).isJson();
}

void TForm1::FillRatesTable(const TlkJSONobject& reply) {
    // FRatesTime is this call's time by now: the marks of later calls are since it.
    ::FillRatesTable(reply, *Grd_Results, *Lbl_TotalRows, FRatesBasis,
                     FRatesTime.toString(QStringLiteral("HH:mm:ss")), FRatesSeen);
}

} // namespace halvo::app
