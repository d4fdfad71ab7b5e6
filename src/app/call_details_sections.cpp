// TCallDetailsWindow's sections as built, before any call fills them. Every part takes the
// keyboard and is named for assistive technology; texts are plain, never rich.
#include "call_details_window.h"

#include "call_details_text.h"

#include "call_timeline.h"

#include "halvo/widgets/reply_view.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace halvo::app {

namespace details {

QLabel* makeValue(QWidget* parent, const char* name) {
    auto* value = new QLabel(parent);
    value->setObjectName(QLatin1String(name));
    value->setTextFormat(Qt::PlainText);
    value->setTextInteractionFlags(Qt::TextSelectableByKeyboard | Qt::TextSelectableByMouse);
    value->setFocusPolicy(Qt::StrongFocus);
    value->setWordWrap(true);
    return value;
}

} // namespace details

namespace {

QPlainTextEdit* makeTextBox(QWidget* parent, const char* name, const QString& spokenName) {
    auto* box = new QPlainTextEdit(parent);
    box->setObjectName(QLatin1String(name));
    box->setAccessibleName(spokenName);
    box->setReadOnly(true);
    // Read-only text still takes the caret, so that every line is reached and read by keys.
    box->setTextInteractionFlags(Qt::TextSelectableByKeyboard | Qt::TextSelectableByMouse);
    box->setTabChangesFocus(true);
    box->setLineWrapMode(QPlainTextEdit::NoWrap);
    return box;
}

QPushButton* makeButton(QWidget* parent, const QString& text, const char* name) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QLatin1String(name));
    button->setAutoDefault(false);
    return button;
}

} // namespace

QLabel* TCallDetailsWindow::addSummaryRow(const QString& caption, const char* name) {
    QWidget* const page = FSummaryGrid->parentWidget();
    QLabel* value = details::makeValue(page, name);
    auto* label = new QLabel(caption, page);
    label->setTextFormat(Qt::PlainText);
    // No buddy: the value's name already starts with the caption, and a screen reader says a
    // buddy's text before the name ("Outcome: Outcome: ...").
    value->setAccessibleName(caption);
    const int row = static_cast<int>(FSummaryRows.size());
    FSummaryGrid->addWidget(label, row, 0, Qt::AlignTop | Qt::AlignLeft);
    FSummaryGrid->addWidget(value, row, 1, Qt::AlignTop);
    FSummaryRows.emplace_back(value, label);
    return value;
}

QWidget* TCallDetailsWindow::createSummary() {
    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("SummarySection"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // Its lines take the keyboard one by one (and are scrolled into sight); the area itself
    // would be a stop of Tab that says nothing.
    scroll->setFocusPolicy(Qt::NoFocus);
    auto* page = new QWidget;
    FSummaryGrid = new QGridLayout(page);
    FSummaryGrid->setColumnStretch(1, 1);
    FOutcome = addSummaryRow(QStringLiteral("Outcome:"), "Outcome");
    FDesignText = addSummaryRow(QStringLiteral("Error text:"), "ErrorText");
    FStatusLine = addSummaryRow(QStringLiteral("Status line:"), "StatusLine");
    FUrl = addSummaryRow(QStringLiteral("URL:"), "Url");
    FTotalTime = addSummaryRow(QStringLiteral("Total time:"), "TotalTime");
    FWireBytes = addSummaryRow(QStringLiteral("Bytes on the wire:"), "WireBytes");
    FDecodedBytes = addSummaryRow(QStringLiteral("Bytes decoded:"), "DecodedBytes");
    FContentType = addSummaryRow(QStringLiteral("Content type:"), "ContentType");
    FCharset = addSummaryRow(QStringLiteral("Charset:"), "Charset");
    FTls = addSummaryRow(QStringLiteral("TLS version:"), "TlsVersion");
    FCipher = addSummaryRow(QStringLiteral("Cipher suite:"), "Cipher");
    FSubject = addSummaryRow(QStringLiteral("Certificate subject:"), "CertificateSubject");
    FIssuer = addSummaryRow(QStringLiteral("Certificate issuer:"), "CertificateIssuer");
    FNames = addSummaryRow(QStringLiteral("Certificate names:"), "CertificateNames");
    FExpiry = addSummaryRow(QStringLiteral("Certificate expires:"), "CertificateExpiry");
    FSummaryGrid->setRowStretch(static_cast<int>(FSummaryRows.size()), 1);
    scroll->setWidget(page);
    return scroll;
}

QWidget* TCallDetailsWindow::createQuota() {
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("QuotaSection"));
    auto* layout = new QVBoxLayout(page);
    FQuota = details::makeValue(page, "Quota");
    FQuota->setAccessibleName(QStringLiteral("Quota"));
    layout->addWidget(FQuota);
    layout->addStretch();
    return page;
}

QWidget* TCallDetailsWindow::createHeaders() {
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("HeadersSection"));
    auto* layout = new QVBoxLayout(page);
    FHeaders = makeTextBox(page, "Headers", QStringLiteral("Response headers"));
    FCopyHeaders = makeButton(page, QStringLiteral("Copy headers"), "CopyHeaders");
    layout->addWidget(FHeaders);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(FCopyHeaders);
    buttons->addStretch();
    layout->addLayout(buttons);
    connect(FCopyHeaders, &QPushButton::clicked, this, [this] { copyHeaders(); });
    return page;
}

QWidget* TCallDetailsWindow::createReply() {
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("ReplySection"));
    auto* layout = new QVBoxLayout(page);
    FReply = new halvo::widgets::TReplyView(page);
    FReply->setObjectName(QStringLiteral("Reply"));
    FWrap = new QCheckBox(QStringLiteral("Wrap lines"), page);
    FWrap->setObjectName(QStringLiteral("WrapLines"));
    FWrap->setChecked(FReply->wrapsLines());
    FSaveReply = makeButton(page, QStringLiteral("Save reply..."), "SaveReply");
    layout->addWidget(FReply);
    auto* controls = new QHBoxLayout;
    controls->addWidget(FWrap);
    controls->addStretch();
    controls->addWidget(FSaveReply);
    layout->addLayout(controls);
    connect(FWrap, &QCheckBox::toggled, this, [this](bool wrap) { FReply->setWrapsLines(wrap); });
    connect(FSaveReply, &QPushButton::clicked, this, [this] { FReply->saveWithDialog(); });
    return page;
}

QWidget* TCallDetailsWindow::createRequest() {
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("RequestSection"));
    auto* layout = new QVBoxLayout(page);
    FRequest = makeTextBox(page, "Request", QStringLiteral("Request as sent"));
    FShowToken = new QCheckBox(QStringLiteral("Show token"), page);
    FShowToken->setObjectName(QStringLiteral("ShowToken"));
    FCopyCurl = makeButton(page, QStringLiteral("Copy as curl"), "CopyAsCurl");
    FCopyPowerShell = makeButton(page, QStringLiteral("Copy as PowerShell"), "CopyAsPowerShell");
    layout->addWidget(FRequest);
    auto* controls = new QHBoxLayout;
    controls->addWidget(FShowToken);
    controls->addStretch();
    controls->addWidget(FCopyCurl);
    controls->addWidget(FCopyPowerShell);
    layout->addLayout(controls);
    connect(FShowToken, &QCheckBox::toggled, this, [this] { fillRequest(); });
    connect(FCopyCurl, &QPushButton::clicked, this, [this] { copyAs(false); });
    connect(FCopyPowerShell, &QPushButton::clicked, this, [this] { copyAs(true); });
    return page;
}

QWidget* TCallDetailsWindow::createTimeline() {
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("TimelineSection"));
    auto* layout = new QVBoxLayout(page);
    FTimeline = new TCallTimeline(page);
    FTimeline->setObjectName(QStringLiteral("TimelinePicture"));
    FTimeline->setAccessibleName(QStringLiteral("Timeline"));
    FTimelineText = makeTextBox(page, "TimelineText", QStringLiteral("Timeline as text"));
    layout->addWidget(FTimeline, 1);
    layout->addWidget(FTimelineText, 1);
    return page;
}

} // namespace halvo::app
