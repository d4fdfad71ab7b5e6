// TCallWatchPanel: the call details window's Watch section, which binds the main window's
// TCallWatch to the screen: Repeat every N seconds, Start/Stop, the calls made, the state and
// the quota last read. A change of state that the user did not just hear of elsewhere (the
// watch stopped, backs off, waits as the service asked) is announced, once per change, never
// the countdown. Closing the details window (Escape included) stops the watch.
//
// Error contract: nothing here throws except on allocation failure.
#pragma once

#include <QString>
#include <QTimer>
#include <QWidget>

#include <tuple>

class QLabel;
class QPushButton;
class QSpinBox;

namespace halvo::app {

class TAnnouncer;
class TCallWatch;

class TCallWatchPanel : public QWidget {
public:
    // window: the details window, which the watch stops with and whose announcer speaks.
    TCallWatchPanel(TCallWatch& watch, QWidget* window);

    QSpinBox* intervalBox() const { return FInterval; }
    QPushButton* startStopButton() const { return FStartStop; }
    QLabel* callsLabel() const { return FCalls; }
    QLabel* stateLabel() const { return FState; }
    QLabel* quotaLabel() const { return FQuota; }
    TAnnouncer* announcer() const { return FAnnouncer; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void startOrStop();
    void refresh();
    void speakChange();

    TCallWatch& FWatch;
    QSpinBox* FInterval = nullptr;
    QPushButton* FStartStop = nullptr;
    QLabel* FCalls = nullptr;
    QLabel* FState = nullptr;
    QLabel* FQuota = nullptr;
    TAnnouncer* FAnnouncer = nullptr;
    QTimer FCountdown;
    // The last change spoken: state, stop reason, failures in a row.
    std::tuple<int, int, int> FSpoken{0, 0, 0};
};

} // namespace halvo::app
