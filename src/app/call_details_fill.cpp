// TCallDetailsWindow's sections filled from the call's record.
#include "call_details_window.h"

#include "call_details_text.h"
#include "call_facts.h"
#include "call_timeline.h"

#include "halvo/net/copy_as.h"
#include "halvo/net/quota.h"
#include "halvo/widgets/reply_view.h"

#include <QCheckBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

namespace halvo::app {

using details::shownHeadLine;
using details::shownUtf8Line;
using details::shownUtf8Lines;
using halvo::net::RequestReport;

namespace {

QString bytesText(std::uint64_t count) {
    return text::qStringFromUtf8(halvo::net::withThousands(count)) + QStringLiteral(" bytes");
}

const RequestReport* finalRequest(const TCallRecord* record) {
    return record && !record->report.requests.empty() ? &record->report.requests.back() : nullptr;
}

} // namespace

void TCallDetailsWindow::setSummaryRowShown(QLabel* value, bool shown) {
    for (const auto& [rowValue, caption] : FSummaryRows) {
        if (rowValue == value) {
            value->setVisible(shown);
            caption->setVisible(shown);
        }
    }
}

void TCallDetailsWindow::setSummaryRow(QLabel* value, const QString& text) {
    setSummaryRowShown(value, true);
    value->setText(text);
    // A label that takes the focus is read by its name: the caption and the value together.
    const QLabel* caption = nullptr;
    for (const auto& [rowValue, rowCaption] : FSummaryRows)
        if (rowValue == value)
            caption = rowCaption;
    value->setAccessibleName(caption ? caption->text() + u' ' + text : text);
}

void TCallDetailsWindow::fillSummary() {
    for (QLabel* value : {FDesignText, FStatusLine, FUrl, FTotalTime, FWireBytes, FDecodedBytes,
                          FContentType, FCharset})
        setSummaryRowShown(value, false);
    fillConnection();
    if (!FRecord) {
        setSummaryRow(FOutcome, QStringLiteral("No call was made yet."));
        return;
    }
    const TCallRecord& record = *FRecord;
    setSummaryRow(FOutcome, shownUtf8Line(diagnose(outcomeOf(record))));
    // The design's text as the memo shows it: already one mark per control.
    if (!record.designText.isEmpty())
        setSummaryRow(FDesignText, record.designText);
    setSummaryRow(FStatusLine, record.statusLine.empty()
                                   ? QStringLiteral("None: no reply came whole.")
                                   : shownHeadLine(record.statusLine, FToken));
    const RequestReport* last = finalRequest(&record);
    if (!last)
        return;
    setSummaryRow(FUrl, shownUtf8Line(last->url));
    setSummaryRow(FTotalTime, text::qStringFromUtf8(durationText(callDuration(record.report))));
    setSummaryRow(FWireBytes, bytesText(bytesOnTheWire(record.report)));
    setSummaryRow(FDecodedBytes, bytesText(record.body ? record.body->size() : 0));
    if (const auto type = headerValue(*last, "Content-Type")) {
        const ContentType split = splitContentType(*type);
        setSummaryRow(FContentType, shownHeadLine(split.mediaType));
        setSummaryRow(FCharset, split.charset.empty() ? QStringLiteral("Not given.")
                                                      : shownHeadLine(split.charset));
    }
}

void TCallDetailsWindow::fillConnection() {
    for (QLabel* value : {FTls, FCipher, FSubject, FIssuer, FNames, FExpiry})
        setSummaryRowShown(value, false);
    const RequestReport* last = finalRequest(FRecord.get());
    if (!last || !last->tls)
        return;
    const halvo::net::TlsSession& tls = *last->tls;
    if (!tls.version.empty())
        setSummaryRow(FTls, shownUtf8Line(tls.version));
    if (!tls.cipher.empty())
        setSummaryRow(FCipher, shownUtf8Line(tls.cipher));
    if (!tls.peer)
        return;
    setSummaryRow(FSubject, shownUtf8Line(tls.peer->subject));
    setSummaryRow(FIssuer, shownUtf8Line(tls.peer->issuer));
    QStringList names;
    for (const std::string& name : tls.peer->names)
        names << shownUtf8Line(name);
    setSummaryRow(FNames, names.join(QStringLiteral(", ")));
    setSummaryRow(FExpiry, shownUtf8Line(tls.peer->notAfter));
}

void TCallDetailsWindow::fillQuota() {
    const RequestReport* last = finalRequest(FRecord.get());
    if (!last || last->statusLine.empty()) {
        FQuota->setText(QStringLiteral("No reply came, so there is no quota to read."));
    } else {
        const auto quota = halvo::net::readQuota(last->headerLines, FRecord->endedAt);
        FQuota->setText(shownUtf8Line(halvo::net::quotaSentence(quota, FRecord->endedAt)));
    }
    FQuota->setAccessibleName(QStringLiteral("Quota: ") + FQuota->text());
}

void TCallDetailsWindow::fillHeaders() {
    QStringList shown;
    QStringList copied;
    if (FRecord) {
        for (const RequestReport& request : FRecord->report.requests) {
            if (request.statusLine.empty())
                continue;
            // Each redirect's head, then the final one's: a blank line between them, as
            // between two replies on the wire.
            if (!shown.isEmpty()) {
                shown << QString();
                copied << QString();
            }
            shown << shownHeadLine(request.statusLine, FToken);
            copied << details::headLineText(request.statusLine);
            for (const std::string& line : request.headerLines) {
                shown << shownHeadLine(line, FToken);
                copied << details::headLineText(line);
            }
        }
    }
    FHeadersCopied = copied.join(u'\n');
    FCopyHeaders->setEnabled(!shown.isEmpty());
    FHeaders->setPlainText(shown.isEmpty() ? QStringLiteral("No reply head came.")
                                           : shown.join(u'\n'));
}

void TCallDetailsWindow::copyHeaders() {
    if (!FHeadersCopied.isEmpty())
        QGuiApplication::clipboard()->setText(FHeadersCopied);
}

void TCallDetailsWindow::fillReply() {
    const bool hasBody = FRecord && FRecord->body && !FRecord->body->empty();
    FSaveReply->setEnabled(hasBody);
    if (!hasBody) {
        FReply->clearReply(FRecord ? QStringLiteral("The reply had no body.")
                                   : QStringLiteral("No call was made yet."));
        return;
    }
    QString note = bytesText(FRecord->body->size());
    if (const RequestReport* last = finalRequest(FRecord.get()))
        if (const auto type = headerValue(*last, "Content-Type"))
            note += QStringLiteral(", ") + shownHeadLine(*type);
    if (FRecord->bodyCut)
        note += QStringLiteral(", its first ") + bytesText(halvo::net::kKeptBodyLimit) +
                QStringLiteral(" kept");
    FReply->setReply(FRecord->body, FRecord->receivedBody, note);
}

void TCallDetailsWindow::fillRequest() {
    QStringList shown;
    if (FRecord) {
        const halvo::net::CallReport& report = FRecord->report;
        for (std::size_t i = 0; i < report.requests.size(); ++i) {
            // The bytes as written hold the token: on screen only while the user asks.
            const std::string bytes = FShowToken->isChecked()
                                          ? report.requests[i].requestBytes
                                          : halvo::net::maskedRequest(report, i);
            if (!bytes.empty())
                shown << shownUtf8Lines(bytes);
        }
    }
    const bool sent = !shown.isEmpty();
    FCopyCurl->setEnabled(sent);
    FCopyPowerShell->setEnabled(sent);
    FRequest->setPlainText(sent ? shown.join(QStringLiteral("\n\n"))
                                : QStringLiteral("No request was sent."));
}

void TCallDetailsWindow::copyAs(bool powerShell) {
    if (!FRecord || FRecord->report.requests.empty())
        return;
    const RequestReport& first = FRecord->report.requests.front();
    const bool https = first.url.starts_with("https:");
    const std::string command = powerShell
                                    ? halvo::net::powerShellCommand(first.requestBytes, https)
                                    : halvo::net::curlCommand(first.requestBytes, https);
    if (!command.empty())
        QGuiApplication::clipboard()->setText(text::qStringFromUtf8(command));
}

void TCallDetailsWindow::fillTimeline() {
    FTimeline->setReport(FRecord ? FRecord->report : halvo::net::CallReport{});
    QStringList lines;
    for (const QString& line : FTimeline->text().split(u'\n', Qt::SkipEmptyParts))
        lines << text::withVisibleControls(line);
    FTimelineText->setPlainText(lines.isEmpty() ? QStringLiteral("No request was made.")
                                                : lines.join(u'\n'));
}

} // namespace halvo::app
