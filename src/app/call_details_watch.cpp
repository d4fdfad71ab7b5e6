#include "call_details_watch.h"

#include "announcer.h"
#include "call_details_text.h"
#include "call_details_window.h"
#include "call_watch.h"

#include "halvo/app/main_form.h"
#include "halvo/net/quota.h"
#include "halvo/text/qt_units.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

#include <chrono>
#include <string>

namespace halvo::app {

namespace {

using std::chrono::seconds;

// The countdown is read four times a second, so that it never shows a second late.
constexpr int kCountdownMs = 250;

QLabel* makeValue(QWidget* parent, const char* name, const QString& caption) {
    QLabel* value = details::makeValue(parent, name);
    value->setAccessibleName(caption);
    return value;
}

// A label that takes the focus is read by its name: the caption and the value together, as the
// summary's lines are. Not renamed while the keyboard is on it: a screen reader speaks every
// change of the focused object's name, and the countdown changes each second. It is named anew
// as the keyboard comes to it (see eventFilter).
void setValue(QLabel* value, const QString& caption, const QString& text) {
    value->setText(text);
    if (value->window()->focusWidget() != value)
        value->setAccessibleName(caption + u' ' + text);
}

// The caption is the start of the name, up to its colon.
void renameAsFocused(QLabel* value) {
    const QString name = value->accessibleName();
    value->setAccessibleName(name.left(name.indexOf(u':') + 1) + u' ' + value->text());
}

QString groupedNumber(std::uint64_t n) {
    std::string digits = std::to_string(n);
    for (auto at = static_cast<std::ptrdiff_t>(digits.size()) - 3; at > 0; at -= 3)
        digits.insert(static_cast<std::size_t>(at), 1, ',');
    return QString::fromLatin1(digits.data(), static_cast<qsizetype>(digits.size()));
}

QString latin1(const std::string& text) {
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

bool worthSaying(TCallWatch::State state) {
    // Each call's outcome is spoken by the main window, and the next call's time follows from
    // the interval the user chose: only what changes the rhythm is said.
    return state == TCallWatch::State::Stopped || state == TCallWatch::State::BackingOff ||
           state == TCallWatch::State::WaitingAsAsked;
}

} // namespace

void TCallDetailsWindow::addWatchSection() {
    auto* const form = dynamic_cast<TForm1*>(parentWidget());
    if (!form)
        return;
    FWatchPanel = new TCallWatchPanel(form->callWatch(), this);
    FSections->addTab(FWatchPanel, QStringLiteral("&Watch"));
}

TCallWatchPanel::TCallWatchPanel(TCallWatch& watch, QWidget* window) : FWatch(watch) {
    setObjectName(QStringLiteral("WatchSection"));
    auto* layout = new QVBoxLayout(this);
    auto* controls = new QHBoxLayout;
    auto* caption = new QLabel(QStringLiteral("Repeat e&very"), this);
    caption->setTextFormat(Qt::PlainText);
    FInterval = new QSpinBox(this);
    FInterval->setObjectName(QStringLiteral("WatchInterval"));
    FInterval->setRange(static_cast<int>(TCallWatch::kShortestInterval.count()),
                        static_cast<int>(TCallWatch::kLongestInterval.count()));
    FInterval->setValue(static_cast<int>(TCallWatch::kDefaultInterval.count()));
    FInterval->setSuffix(QStringLiteral(" s"));
    FInterval->setGroupSeparatorShown(true);
    FInterval->setCorrectionMode(QAbstractSpinBox::CorrectToNearestValue);
    // Typed digits count once the number is whole (Enter, leaving the box, or Start).
    FInterval->setKeyboardTracking(false);
    // As the caption says it: a screen reader says the caption and a name that differs both.
    FInterval->setAccessibleName(QStringLiteral("Repeat every"));
    // Its editor takes the keys and is what some screen readers land on: named the same.
    if (auto* editor = FInterval->findChild<QLineEdit*>())
        editor->setAccessibleName(FInterval->accessibleName());
    caption->setBuddy(FInterval);
    FStartStop = new QPushButton(this);
    FStartStop->setObjectName(QStringLiteral("WatchStartStop"));
    FStartStop->setAutoDefault(false);
    controls->addWidget(caption);
    controls->addWidget(FInterval);
    controls->addWidget(FStartStop);
    controls->addStretch(1);
    layout->addLayout(controls);

    auto* grid = new QGridLayout;
    grid->setColumnStretch(1, 1);
    int row = 0;
    const auto addRow = [this, grid, &row](const QString& text, const char* name) {
        auto* label = new QLabel(text, this);
        label->setTextFormat(Qt::PlainText);
        QLabel* value = makeValue(this, name, text);
        grid->addWidget(label, row, 0, Qt::AlignTop | Qt::AlignLeft);
        grid->addWidget(value, row, 1, Qt::AlignTop);
        ++row;
        return value;
    };
    FState = addRow(QStringLiteral("State:"), "WatchState");
    FCalls = addRow(QStringLiteral("Calls made by the watch:"), "WatchCalls");
    FQuota = addRow(QStringLiteral("Quota:"), "WatchQuota");
    layout->addLayout(grid);
    auto* note = new QLabel(QStringLiteral("Each call is the one Call WebAPI makes at that moment, "
                                           "with the token and the API the main window shows."),
                            this);
    note->setTextFormat(Qt::PlainText);
    note->setWordWrap(true);
    layout->addWidget(note);
    layout->addStretch(1);

    FAnnouncer = new TAnnouncer(window);
    FAnnouncer->setObjectName(QStringLiteral("WatchAnnouncer"));

    connect(FInterval, &QSpinBox::valueChanged, this,
            [this](int value) { FWatch.setInterval(seconds(value)); });
    connect(FStartStop, &QPushButton::clicked, this, &TCallWatchPanel::startOrStop);
    FCountdown.setInterval(kCountdownMs);
    connect(&FCountdown, &QTimer::timeout, this, &TCallWatchPanel::refresh);
    // The panel outlives the watch (a member of the main window, which deletes its children
    // after its members) only while the window goes, when the watch tells no one of anything;
    // the guard is for a panel deleted first.
    FWatch.onChange([panel = QPointer<TCallWatchPanel>(this)] {
        if (panel) {
            panel->refresh();
            panel->speakChange();
        }
    });
    window->installEventFilter(this);
    for (QLabel* value : {FState, FCalls, FQuota})
        value->installEventFilter(this);
    refresh();
}

bool TCallWatchPanel::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Close && watched == window())
        FWatch.stop(TCallWatch::StopReason::WindowClosed);
    if (event->type() == QEvent::FocusIn &&
        (watched == FState || watched == FCalls || watched == FQuota))
        renameAsFocused(static_cast<QLabel*>(watched));
    return QWidget::eventFilter(watched, event);
}

void TCallWatchPanel::startOrStop() {
    if (FWatch.running()) {
        FWatch.stop();
        return;
    }
    FInterval->interpretText();
    // A watch set below the panel's range (by a test) keeps its own interval.
    if (FWatch.interval() >= TCallWatch::kShortestInterval)
        FWatch.setInterval(seconds(FInterval->value()));
    FWatch.start();
}

void TCallWatchPanel::refresh() {
    const bool running = FWatch.running();
    const QString action = running ? QStringLiteral("Sto&p") : QStringLiteral("St&art");
    if (FStartStop->text() != action)
        FStartStop->setText(action);
    setValue(FState, QStringLiteral("State:"), latin1(FWatch.stateText()));
    setValue(FCalls, QStringLiteral("Calls made by the watch:"), groupedNumber(FWatch.callsMade()));
    setValue(FQuota, QStringLiteral("Quota:"),
             FWatch.quotaReceivedAt() == std::chrono::system_clock::time_point()
                 ? QStringLiteral("No reply read yet.")
                 : text::qStringFromUtf8(
                       halvo::net::quotaSentence(FWatch.quota(), FWatch.quotaReceivedAt())));
    if (FWatch.interval() >= TCallWatch::kShortestInterval) {
        const QSignalBlocker quiet(FInterval);
        FInterval->setValue(
            static_cast<int>(std::chrono::duration_cast<seconds>(FWatch.interval()).count()));
    }
    if (FWatch.nextCallAt() && !FCountdown.isActive())
        FCountdown.start();
    else if (!FWatch.nextCallAt())
        FCountdown.stop();
}

void TCallWatchPanel::speakChange() {
    const TCallWatch::State state = FWatch.state();
    const std::tuple<int, int, int> change{
        static_cast<int>(state), static_cast<int>(FWatch.stopReason()), FWatch.failuresInARow()};
    if (change == FSpoken)
        return;
    FSpoken = change;
    if (!worthSaying(state))
        return;
    QString said = latin1(FWatch.stateText());
    said[0] = said[0].toLower();
    said = spokenSentences({QStringLiteral("Watch ") + said});
    // After what the main window says of the call that just ended, which it says once its
    // command has returned.
    QTimer::singleShot(0, FAnnouncer, [announcer = QPointer<TAnnouncer>(FAnnouncer), said] {
        if (announcer)
            announcer->announce(said);
    });
}

} // namespace halvo::app
