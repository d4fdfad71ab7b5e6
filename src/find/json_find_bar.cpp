#include "json_find_bar.h"

#include "find_marks.h"
#include "halvo/json/json_compare.h"
#include "halvo/jsonview/atspi_events.h"
#include "halvo/jsonview/jsondoc.h"
#include "halvo/jsonview/jsontreeview.h"
#include "halvo/text/qt_units.h"
#include "halvo/text/visible_controls.h"

#include <QAccessible>
#include <QCheckBox>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QShortcut>
#include <QStringList>
#include <QStyle>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <iterator>
#include <utility>

namespace halvo::find {
namespace {

using Positions = std::vector<std::uint32_t>;

std::shared_ptr<const Positions> noMatches() {
    return std::make_shared<const Positions>();
}

bool isEnter(const QKeyEvent& key) {
    return key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter;
}

// Units of the current row's text that go into what a screen reader is told.
constexpr std::size_t kSpokenRowUnits = 200;

// The field keeps this share of the bar's width, whatever the count says.
constexpr int kFieldPercent = 40;

// A text as one line, each control shown as a mark (member names come from the network).
QString visibleLine(const QString& text) {
    const std::u16string_view units = halvo::text::unitsOf(text);
    if (!halvo::text::hasMarkedControls(units, halvo::text::ControlMarks::BidiAndC0C1))
        return text;
    const std::u16string shown =
        halvo::text::withVisibleControls(units, halvo::text::ControlMarks::BidiAndC0C1);
    return halvo::text::qStringFromUnits(shown);
}

// A tooltip that shows Text exactly: escaped and wrapped, so that Qt never takes it for rich
// text of its own.
QString plainToolTip(const QString& text) {
    if (text.isEmpty())
        return {};
    return QStringLiteral("<p style='white-space:pre'>") + text.toHtmlEscaped() +
           QStringLiteral("</p>");
}

} // namespace

TJsonFindBar::TJsonFindBar(TJSONTreeView& tree)
    : QWidget(&tree), FTree(tree), FField(new QLineEdit(this)), FCount(new QLabel(this)),
      FPrevious(new QToolButton(this)), FNext(new QToolButton(this)),
      FOnlyMatches(new QCheckBox(QStringLiteral("Only matches"), this)),
      FOnlyChanges(new QCheckBox(QStringLiteral("Only changes"), this)), FPath(new QLabel(this)),
      FChangesCount(new QLabel(this)), FMatches(noMatches()), FAnnounceTimer(new QTimer(this)) {
    setUpControls();
    layOutControls();
    connectControls();
    hide();
    showCount();
    changesReplaced();
}

TJsonFindBar::~TJsonFindBar() = default;

// The controls' names, texts and help, as the eye and a screen reader meet them.
void TJsonFindBar::setUpControls() {
    setAutoFillBackground(true);
    setFocusPolicy(Qt::NoFocus);

    FField->setPlaceholderText(QStringLiteral("Find, or a query: $..slug"));
    FField->setAccessibleName(QStringLiteral("Find"));
    FField->setClearButtonEnabled(true);
    // Qt's clear button has an icon and no text: a screen reader would find it without a name.
    for (QToolButton* button : FField->findChildren<QToolButton*>())
        button->setAccessibleName(QStringLiteral("Clear"));
    FField->installEventFilter(this);

    FCount->setAccessibleName(QStringLiteral("Matches"));
    FCount->setMinimumWidth(
        fontMetrics().horizontalAdvance(QStringLiteral("0,000,000 of 0,000,000")) / 2);
    FCount->setTextFormat(Qt::PlainText);
    // The count's text (an error can be long) never takes the field's room: it is elided to
    // what the layout gives it, whole in its tooltip and description.
    FCount->setSizePolicy(QSizePolicy::Ignored, FCount->sizePolicy().verticalPolicy());
    FCount->installEventFilter(this);

    FPrevious->setIcon(style()->standardIcon(QStyle::SP_ArrowUp));
    FPrevious->setAccessibleName(QStringLiteral("Previous match"));
    FPrevious->setToolTip(QStringLiteral("Previous match (Shift+F3)"));
    FNext->setIcon(style()->standardIcon(QStyle::SP_ArrowDown));
    FNext->setAccessibleName(QStringLiteral("Next match"));
    FNext->setToolTip(QStringLiteral("Next match (F3)"));
    FOnlyMatches->setAccessibleName(QStringLiteral("Only matches"));
    FOnlyMatches->setToolTip(QStringLiteral("Show only the matches and the rows that hold them"));

    FOnlyChanges->setAccessibleName(QStringLiteral("Only changes"));
    FOnlyChanges->setToolTip(QStringLiteral(
        "Show only what changed or was added since the previous reply, and the rows that hold it"));
    FChangesCount->setAccessibleName(QStringLiteral("Changes"));
    FChangesCount->setTextFormat(Qt::PlainText);
    FChangesCount->setSizePolicy(QSizePolicy::Ignored,
                                 FChangesCount->sizePolicy().verticalPolicy());
    FChangesCount->installEventFilter(this);

    FPath->setAccessibleName(QStringLiteral("Path"));
    FPath->setTextFormat(Qt::PlainText);
    FPath->setTextInteractionFlags(Qt::TextSelectableByMouse);
}

// Field, count, buttons and box on one line; the path, the changes' count and their box under
// them. Tab goes through the first line, then the box below.
void TJsonFindBar::layOutControls() {
    auto* layout = new QGridLayout(this);
    layout->setContentsMargins(4, 3, 4, 3);
    layout->setHorizontalSpacing(4);
    layout->setVerticalSpacing(2);
    layout->addWidget(FField, 0, 0);
    layout->addWidget(FCount, 0, 1);
    layout->addWidget(FPrevious, 0, 2);
    layout->addWidget(FNext, 0, 3);
    layout->addWidget(FOnlyMatches, 0, 4);
    layout->addWidget(FPath, 1, 0);
    layout->addWidget(FChangesCount, 1, 1, 1, 3);
    layout->addWidget(FOnlyChanges, 1, 4);
    layout->setColumnStretch(0, 3);
    layout->setColumnStretch(1, 2);

    QWidget* after = nullptr;
    for (QWidget* w : tabChain()) {
        if (after)
            setTabOrder(after, w);
        after = w;
    }
}

void TJsonFindBar::connectControls() {
    FAnnounceTimer->setSingleShot(true);
    FAnnounceTimer->setInterval(kAnnounceDelayMs);
    connect(FAnnounceTimer, &QTimer::timeout, this, [this] {
        if (FFinding)
            FAnnounceDue = true;
        else
            announce();
    });
    connect(FField, &QLineEdit::textChanged, this, &TJsonFindBar::typed);
    connect(FOnlyMatches, &QCheckBox::toggled, this, &TJsonFindBar::applyFilter);
    connect(FOnlyChanges, &QCheckBox::toggled, this, [this] {
        applyFilter();
        announceChanges();
    });
    connect(&FTree, &TJSONTreeView::rowChangesChanged, this, &TJsonFindBar::changesReplaced);
    connect(FPrevious, &QToolButton::clicked, this, &TJsonFindBar::previous);
    connect(FNext, &QToolButton::clicked, this, &TJsonFindBar::next);
    connect(&FRunner, &detail::TFindRunner::finished, this, &TJsonFindBar::outcome);
    connect(&FTree, &TJSONTreeView::selectedChanged, this, &TJsonFindBar::showPath);
    connect(&FTree, &TJSONTreeView::nodesReplaced, this, &TJsonFindBar::treeReset);
    connect(this, &TJsonFindBar::matchesChanged, this, &TJsonFindBar::showMarks);

    // F3 works wherever the focus is in the tree or the bar, while the bar is shown.
    auto* nextKey = new QShortcut(QKeySequence(Qt::Key_F3), &FTree);
    auto* previousKey = new QShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F3), &FTree);
    for (QShortcut* key : {nextKey, previousKey})
        key->setContext(Qt::WidgetWithChildrenShortcut);
    connect(nextKey, &QShortcut::activated, this, [this] {
        if (isVisible())
            next();
    });
    connect(previousKey, &QShortcut::activated, this, [this] {
        if (isVisible())
            previous();
    });
}

std::vector<QWidget*> TJsonFindBar::tabChain() const {
    return {FField, FPrevious, FNext, FOnlyMatches, FOnlyChanges};
}

void TJsonFindBar::typed() {
    FAnnounceDue = false;
    FAnnounceTimer->start();
    find();
}

void TJsonFindBar::open() {
    show();
    raise();
    // Not as a shortcut: the field would select its text while taking the focus, and tell of
    // its caret before Qt announces the focus; Orca then takes the caret for a move into the
    // field and says nothing of the field. Selected after the focus, the field is spoken first.
    FField->setFocus(Qt::OtherFocusReason);
    // What the shortcut reason would have done besides: the focus came by keyboard, so the
    // controls show where it is as Tab moves it on.
    window()->setAttribute(Qt::WA_KeyboardFocusChange);
    FField->selectAll();
    showPath();
    applyFilter();
    if (!FField->text().isEmpty() && FMatches->empty() && FError.isEmpty())
        find();
}

void TJsonFindBar::close() {
    FRunner.cancel();
    FFinding = false;
    FAnnounceTimer->stop();
    FAnnounceDue = false;
    hide();
    applyFilter();
    FTree.setFocus(Qt::OtherFocusReason);
}

void TJsonFindBar::treeReset() {
    FRunner.cancel();
    FFinding = false;
    FMatches = noMatches();
    FCurrent = -1;
    FError.clear();
    showCount();
    Q_EMIT matchesChanged();
    if (isVisible() && !FField->text().isEmpty())
        find();
}

void TJsonFindBar::find() {
    const QString text = FField->text();
    const TJSONDocument* document = FTree.JSONDocument();
    if (text.isEmpty() || !document || !document->RootValue()) {
        FRunner.cancel();
        FFinding = false;
        FMatches = noMatches();
        FCurrent = -1;
        FError.clear();
        applyFilter();
        showCount();
        Q_EMIT matchesChanged();
        return;
    }
    FFinding = true;
    FRunner.start(document->sharedRootValue(), text);
}

void TJsonFindBar::outcome(const detail::TFindOutcome& outcome) {
    FFinding = false;
    FError = outcome.error;
    FMatches = std::make_shared<const Positions>(outcome.matches);
    FCurrent = -1;
    applyFilter();
    const Positions& matches = *FMatches;
    if (!matches.empty()) {
        // The first match at or after the current row, so that typing on keeps the place.
        const halvo::jsonview::TTreeNode selected = FTree.selected();
        const auto from = static_cast<std::uint32_t>(selected ? selected.absoluteIndex() : 0);
        const auto at = std::lower_bound(matches.begin(), matches.end(), from);
        goTo(at == matches.end() ? 0 : static_cast<std::size_t>(at - matches.begin()));
    }
    showCount();
    Q_EMIT matchesChanged();
    if (FAnnounceDue) {
        FAnnounceDue = false;
        announce();
    }
}

void TJsonFindBar::applyFilter() {
    const bool onlyMatches =
        FOnlyMatches->isChecked() && !FField->text().isEmpty() && FError.isEmpty();
    // Without a comparison, or with more changes than it could mark, there is nothing to tell
    // changes by: every row stays.
    const halvo::json::TJSONChanges* changes = FTree.rowChanges().changes.get();
    const bool onlyChanges = FOnlyChanges->isChecked() && changes &&
                             changes->status() == halvo::json::TJSONCompareStatus::Compared;
    if (onlyChanges && !FChangedRowsMade) {
        // Made when first asked for: a reply whose every row is new would make millions.
        FChangedRows = FTree.changedPositions();
        FChangedRowsMade = true;
    }
    const std::vector<std::uint32_t>* rows = nullptr;
    if (!isHidden() && onlyMatches && onlyChanges) {
        FFilterRows.clear();
        std::set_intersection(FMatches->begin(), FMatches->end(), FChangedRows.begin(),
                              FChangedRows.end(), std::back_inserter(FFilterRows));
        rows = &FFilterRows;
    } else if (!isHidden() && onlyMatches) {
        rows = FMatches.get();
    } else if (!isHidden() && onlyChanges) {
        rows = &FChangedRows;
    }
    const bool was = FTree.rowFilterOn();
    FTree.setRowFilter(rows);
    // The rows around the current one came back or went: it is scrolled to again, now that the
    // view counts the rows it shows, so that it stays in sight rather than at a scroll position
    // the filtered rows left.
    if (was != FTree.rowFilterOn() && FTree.selected())
        FTree.setSelected(FTree.selected());
}

void TJsonFindBar::next() {
    if (FMatches->empty())
        return;
    goTo(FCurrent < 0 ? 0 : static_cast<std::size_t>(FCurrent + 1) % FMatches->size());
    showCount();
    Q_EMIT matchesChanged();
    announce();
}

void TJsonFindBar::previous() {
    if (FMatches->empty())
        return;
    goTo(FCurrent <= 0 ? FMatches->size() - 1 : static_cast<std::size_t>(FCurrent - 1));
    showCount();
    Q_EMIT matchesChanged();
    announce();
}

void TJsonFindBar::goTo(std::size_t index) {
    FCurrent = static_cast<long long>(index);
    const int position = static_cast<int>((*FMatches)[index]);
    if (position < FTree.Items().Count())
        FTree.setSelected(FTree.Items().item(position));
}

QString TJsonFindBar::countText(std::size_t current, std::size_t total) {
    if (total == 0)
        return QStringLiteral("No matches");
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    return english.toString(static_cast<qulonglong>(current + 1)) + QStringLiteral(" of ") +
           english.toString(static_cast<qulonglong>(total));
}

void TJsonFindBar::showCount() {
    QString text;
    if (!FError.isEmpty())
        text = FError;
    else if (!FField->text().isEmpty())
        text = countText(FCurrent < 0 ? 0 : static_cast<std::size_t>(FCurrent), FMatches->size());
    FCountText = text;
    elideCount();
    FPrevious->setEnabled(FMatches->size() > 1);
    FNext->setEnabled(FMatches->size() > 1);
}

void TJsonFindBar::elideCount() {
    const QString shown = visibleLine(FCountText);
    FCount->setText(
        FCount->fontMetrics().elidedText(shown, Qt::ElideRight, std::max(0, FCount->width())));
    FCount->setToolTip(plainToolTip(shown));
    FCount->setAccessibleDescription(shown);
}

void TJsonFindBar::showPath() {
    if (!isVisible())
        return;
    // Shown with its controls as marks; Copy path still copies the exact characters.
    const QString path = visibleLine(FTree.selectedPath());
    FPath->setAccessibleDescription(path);
    FPath->setToolTip(plainToolTip(path));
    FPath->setText(
        FPath->fontMetrics().elidedText(path, Qt::ElideMiddle, std::max(0, FPath->width())));
}

QString TJsonFindBar::spokenText() const {
    QStringList parts;
    if (!FCountText.isEmpty())
        parts << visibleLine(FCountText);
    if (FOnlyChanges->isChecked() && !FTree.changesSummary().isEmpty())
        parts << FTree.changesSummary();
    if (FCurrent >= 0 && FTree.selected()) {
        // As much of the row as a screen reader says in one breath; a long value is read in
        // the tree itself.
        const int row = FTree.selected().absoluteIndex();
        parts << visibleLine(FTree.Items().textStart(row, kSpokenRowUnits));
        parts << visibleLine(FTree.selectedPath());
    }
    return parts.join(QStringLiteral(", "));
}

void TJsonFindBar::announce() {
    FAnnounceTimer->stop();
    const QString text = spokenText();
    const bool changed = FField->accessibleDescription() != text;
    // Qt raises its own event for the change, which its AT-SPI bridge sends without the text.
    FField->setAccessibleDescription(text);
    if (!FField->hasFocus() || text.isEmpty() || !QAccessible::isActive())
        return;
    QAccessibleInterface* field = QAccessible::queryAccessibleInterface(FField);
    if (!changed) {
        // The same words again (Enter on the only match): told all the same, as a key was
        // pressed for them.
        QAccessibleEvent event(field, QAccessible::DescriptionChanged);
        QAccessible::updateAccessibility(&event);
    }
    halvo::jsonview::sendDescriptionChanged(field, text);
}

void TJsonFindBar::changesReplaced() {
    FChangedRows.clear();
    FChangedRows.shrink_to_fit();
    FChangedRowsMade = false;
    showChangesCount();
    applyFilter();
    announceChanges();
}

void TJsonFindBar::showChangesCount() {
    const QString text = FTree.changesSummary();
    FChangesCount->setText(FChangesCount->fontMetrics().elidedText(
        text, Qt::ElideRight, std::max(0, FChangesCount->width())));
    FChangesCount->setToolTip(plainToolTip(text));
    FChangesCount->setAccessibleDescription(text);
    FOnlyChanges->setAccessibleDescription(text);
}

void TJsonFindBar::announceChanges() {
    const QString text = FTree.changesSummary();
    if (!FOnlyChanges->hasFocus() || text.isEmpty() || !QAccessible::isActive())
        return;
    // Told whether or not the words changed, as the field's count is on Enter: a key was
    // pressed for them.
    QAccessibleInterface* box = QAccessible::queryAccessibleInterface(FOnlyChanges);
    QAccessibleEvent event(box, QAccessible::DescriptionChanged);
    QAccessible::updateAccessibility(&event);
    halvo::jsonview::sendDescriptionChanged(box, text);
}

bool TJsonFindBar::eventFilter(QObject* watched, QEvent* event) {
    if (watched == FCount && event->type() == QEvent::Resize)
        elideCount();
    if (watched == FChangesCount && event->type() == QEvent::Resize)
        showChangesCount();
    if (watched == FField && event->type() == QEvent::KeyPress) {
        const auto& key = static_cast<const QKeyEvent&>(*event);
        if (isEnter(key)) {
            if (key.modifiers() & Qt::ShiftModifier)
                previous();
            else
                next();
            return true;
        }
        if (key.key() == Qt::Key_Escape) {
            close();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TJsonFindBar::keyPressEvent(QKeyEvent* event) {
    // Escape from any control of the bar (the field handles its own in the filter).
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void TJsonFindBar::showMarks() {
    halvo::jsonview::TRowMarks marks;
    if (!isHidden()) {
        const TFindMarkColours colours = findMarkColours();
        marks.positions = FMatches;
        if (FCurrent >= 0 && std::size_t(FCurrent) < FMatches->size())
            marks.current = (*FMatches)[static_cast<std::size_t>(FCurrent)];
        marks.match = colours.match;
        marks.currentMatch = colours.current;
        marks.text = colours.text;
    }
    FTree.setRowMarks(std::move(marks));
}

// The tree places the bar on the same events, through its filter, before these.
void TJsonFindBar::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    showMarks();
}

void TJsonFindBar::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // Only the bar's own hiding takes the marks away: with the tree hidden they wait for it to
    // show again, and a tree being destroyed (which hides its children) is not called any more.
    if (isHidden())
        showMarks();
}

void TJsonFindBar::resizeEvent(QResizeEvent* event) {
    FField->setMinimumWidth((width() * kFieldPercent + 99) / 100);
    QWidget::resizeEvent(event);
    showPath();
}

} // namespace halvo::find
