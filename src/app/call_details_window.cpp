#include "call_details_window.h"

#include "call_details_text.h"
#include "call_facts.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QShortcut>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <utility>

#include "halvo/widgets/reply_view.h"

namespace halvo::app {

namespace {

// A top-level QWidget reads to assistive technology as a nameless filler; this one is a window
// named by its title, which says whose call it shows.
class DetailsAccessible : public QAccessibleWidget {
public:
    explicit DetailsAccessible(QWidget* window) : QAccessibleWidget(window, QAccessible::Window) {}
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name)
            return widget()->windowTitle();
        return QAccessibleWidget::text(t);
    }
};

QAccessibleInterface* detailsAccessibleFactory(const QString&, QObject* object) {
    if (auto* window = dynamic_cast<TCallDetailsWindow*>(object))
        return new DetailsAccessible(window);
    return nullptr;
}

QString titleOf(const TCallRecord* record) {
    const QString title = QStringLiteral("Call details");
    if (!record)
        return title;
    return title + QStringLiteral(" - ") + record->endedLocal.toString(QStringLiteral("HH:mm:ss"));
}

} // namespace

TCallDetailsWindow::TCallDetailsWindow(QWidget* owner) : QWidget(owner, Qt::Window) {
    static const bool kFactory = [] {
        QAccessible::installFactory(detailsAccessibleFactory);
        return true;
    }();
    (void)kFactory;
    setObjectName(QStringLiteral("CallDetails"));
    resize(760, 520);

    FSections = new QTabWidget(this);
    FSections->setObjectName(QStringLiteral("Sections"));
    FSections->setAccessibleName(QStringLiteral("Sections"));
    FSections->addTab(createSummary(), QStringLiteral("&Summary"));
    FSections->addTab(createQuota(), QStringLiteral("Q&uota"));
    FSections->addTab(createHeaders(), QStringLiteral("Response &headers"));
    FSections->addTab(createReply(), QStringLiteral("&Reply"));
    FSections->addTab(createRequest(), QStringLiteral("Re&quest"));
    FSections->addTab(createTimeline(), QStringLiteral("&Timeline"));
    createHistorySections();
    addWatchSection();
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(FSections);

    // Ctrl+F anywhere in this window: the reply's own find. A selectable label takes the key
    // for itself, so it is a shortcut of the window; should the reply view have one of its own,
    // the two are ambiguous inside it, and either way the find opens.
    auto* find = new QShortcut(QKeySequence::Find, this);
    find->setContext(Qt::WindowShortcut);
    const auto openFind = [this] {
        FSections->setCurrentWidget(FReply->parentWidget());
        FReply->openFind();
    };
    connect(find, &QShortcut::activated, this, openFind);
    connect(find, &QShortcut::activatedAmbiguously, this, openFind);
    showCall(nullptr);
}

TCallDetailsWindow::~TCallDetailsWindow() = default;

void TCallDetailsWindow::showCall(std::shared_ptr<const TCallRecord> record) {
    FRecord = std::move(record);
    FToken = FRecord ? details::headLineText(sentToken(FRecord->report)) : QString();
    setWindowTitle(titleOf(FRecord.get()));
    fillSummary();
    fillQuota();
    fillHeaders();
    fillReply();
    fillRequest();
    fillTimeline();
}

void TCallDetailsWindow::letReplyGo() {
    // An earlier call picked in the history stays shown; the history decides when its reply goes.
    if (FShownNumber == 0 && FRecord && FRecord->body) {
        auto kept = std::make_shared<TCallRecord>(*FRecord);
        kept->body.reset();
        kept->receivedBody.reset();
        FRecord = std::move(kept);
        FReply->clearReply(QStringLiteral("The next call is being shown."));
    }
}

void TCallDetailsWindow::open(bool activate) {
    // The summary's first line is where the keyboard lands: now, or once the user goes to the
    // window, when it comes up beside the main window without the focus.
    if (activate || !isVisible()) {
        FSections->setCurrentIndex(0);
        FOutcome->setFocus(Qt::OtherFocusReason);
    }
    QWidget* const active = QApplication::activeWindow();
    setAttribute(Qt::WA_ShowWithoutActivating, !activate);
    // Not every platform honours the attribute (offscreen, some window managers): should this
    // window take the keyboard as it shows, it goes back (see changeEvent). Only then, since
    // every change of window interrupts a screen reader.
    FGiveKeyboardBack = activate || active == this ? nullptr : active;
    show();
    raise();
    if (activate) {
        FFocusOnActivation = !isActiveWindow();
        activateWindow();
    } else if (active && active != this) {
        // The window the user is in stays on top: the details must not cover what the user
        // was about to click.
        active->raise();
        // A platform that activates a window anyway does so as it maps it; the user's own
        // move to this window (Alt+Tab) comes later and is kept.
        QTimer::singleShot(500, this, [this] { FGiveKeyboardBack = nullptr; });
    }
}

void TCallDetailsWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Qt's styles draw the focus frame only after the keyboard moved the focus; a window opened
    // from a menu or by a double-click must show where the next key goes all the same.
    setAttribute(Qt::WA_KeyboardFocusChange);
}

void TCallDetailsWindow::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && FGiveKeyboardBack) {
        const QPointer<QWidget> back = std::exchange(FGiveKeyboardBack, nullptr);
        back->activateWindow();
        return;
    }
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && FFocusOnActivation) {
        FFocusOnActivation = false;
        FOutcome->setFocus(Qt::ActiveWindowFocusReason);
    }
}

void TCallDetailsWindow::keyPressEvent(QKeyEvent* event) {
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    if (event->key() == Qt::Key_Escape && modifiers == Qt::NoModifier) {
        event->accept();
        close();
        // Without a window manager that hands the keyboard back, the user would be left in
        // no window at all; with one, this is what it does anyway.
        if (QWidget* const main = parentWidget(); main && main->isVisible())
            main->activateWindow();
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace halvo::app
