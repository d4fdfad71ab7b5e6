// TCallDetailsWindow: the last call explained and taken away, a top-level window of its own
// beside the main window (not modal, resizable; it keeps nothing between runs). It shows one
// TCallRecord in sections: Summary, Quota, Response headers, Reply, Request, Timeline. The main
// window hands it each call as the call ends.
//
// Everything that came from the network (header lines, reason phrases, certificate fields,
// URLs, bodies) is shown as plain text only, its controls and bidirectional controls as
// visible marks; the token is masked on screen except while Show token is checked. The copies
// (headers, Copy as curl) hold the exact characters.
//
// Error contract: nothing here throws except on allocation failure.
#pragma once

#include "call_record.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <memory>
#include <utility>
#include <vector>

class QCheckBox;
class QGridLayout;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;

namespace halvo::widgets {
class TReplyView;
}

namespace halvo::app {

class TCallHistory;
class TCallTimeline;
class TCallWatchPanel;
class TChartSection;
class THistorySection;

class TCallDetailsWindow : public QWidget {
public:
    // owner: the window it belongs to; it closes with it but is a window of its own.
    explicit TCallDetailsWindow(QWidget* owner);
    ~TCallDetailsWindow() override;

    // The call shown from now on; null: none was made yet.
    void showCall(std::shared_ptr<const TCallRecord> record);
    const TCallRecord* call() const { return FRecord.get(); }
    // The call shown is about to be replaced: its reply's bytes are let go (see
    // TForm1::letEarlierCallGo).
    void letReplyGo();

    // The calls the History and Chart sections list: the main window's, set once.
    void setHistory(const TCallHistory* history);
    // A call ended and joined the history: the History and Chart sections list it, and the
    // other sections show it unless the user showed an earlier call (call_details_history.cpp).
    void followCall(std::shared_ptr<const TCallRecord> record);
    THistorySection* historySection() const { return FHistorySection; }
    TChartSection* chartSection() const { return FChartSection; }

    // Shows the window (raised); activate: it takes the keyboard, on its summary.
    void open(bool activate = true);

    QTabWidget* sections() const { return FSections; }
    // The watch's section; null for a window that belongs to no main window.
    TCallWatchPanel* watchPanel() const { return FWatchPanel; }

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    // Construction, by section (call_details_sections.cpp).
    QWidget* createSummary();
    QWidget* createQuota();
    QWidget* createHeaders();
    QWidget* createReply();
    QWidget* createRequest();
    QWidget* createTimeline();
    QLabel* addSummaryRow(const QString& caption, const char* name);
    // The watch of the main window that owns this one (call_details_watch.cpp).
    void addWatchSection();
    // The History and Chart sections, and showing a call of the history (number 0: the latest,
    // followed from then on) (call_details_history.cpp).
    void createHistorySections();
    void showFromHistory(int number);

    // Filling, by section (call_details_fill.cpp).
    void fillSummary();
    void fillConnection();
    void fillQuota();
    void fillHeaders();
    void fillReply();
    void fillRequest();
    void fillTimeline();
    void setSummaryRow(QLabel* value, const QString& text);
    void setSummaryRowShown(QLabel* value, bool shown);
    void copyAs(bool powerShell);
    void copyHeaders();

    std::shared_ptr<const TCallRecord> FRecord;
    // Opened to take the keyboard: the summary's first line gets it once the window is active
    // (the platform activates it later, and may give the focus to the first tab meanwhile).
    bool FFocusOnActivation = false;
    // Opened without the keyboard: the window it stays with, for the moment of showing.
    QPointer<QWidget> FGiveKeyboardBack;
    // The token the call sent, masked wherever a reply's head brings it back.
    QString FToken;

    QTabWidget* FSections = nullptr;
    // A grid, not a QFormLayout: Qt 6.4's form layout writes past its arrays when it lays out
    // hidden rows of word-wrapped labels.
    QGridLayout* FSummaryGrid = nullptr;
    std::vector<std::pair<QLabel*, QLabel*>> FSummaryRows; // value, caption
    QLabel* FOutcome = nullptr;
    QLabel* FDesignText = nullptr;
    QLabel* FStatusLine = nullptr;
    QLabel* FUrl = nullptr;
    QLabel* FTotalTime = nullptr;
    QLabel* FWireBytes = nullptr;
    QLabel* FDecodedBytes = nullptr;
    QLabel* FContentType = nullptr;
    QLabel* FCharset = nullptr;
    QLabel* FTls = nullptr;
    QLabel* FCipher = nullptr;
    QLabel* FSubject = nullptr;
    QLabel* FIssuer = nullptr;
    QLabel* FNames = nullptr;
    QLabel* FExpiry = nullptr;
    QLabel* FQuota = nullptr;
    QPlainTextEdit* FHeaders = nullptr;
    QPushButton* FCopyHeaders = nullptr;
    // The heads exactly as received, for Copy headers: the marks are for the screen only.
    QString FHeadersCopied;
    halvo::widgets::TReplyView* FReply = nullptr;
    QCheckBox* FWrap = nullptr;
    QPushButton* FSaveReply = nullptr;
    QPlainTextEdit* FRequest = nullptr;
    QCheckBox* FShowToken = nullptr;
    QPushButton* FCopyCurl = nullptr;
    QPushButton* FCopyPowerShell = nullptr;
    TCallTimeline* FTimeline = nullptr;
    QPlainTextEdit* FTimelineText = nullptr;
    TCallWatchPanel* FWatchPanel = nullptr;
    const TCallHistory* FHistory = nullptr;
    THistorySection* FHistorySection = nullptr;
    TChartSection* FChartSection = nullptr;
    // The call shown, picked in the history; 0 while the window follows the latest call.
    int FShownNumber = 0;
};

} // namespace halvo::app
