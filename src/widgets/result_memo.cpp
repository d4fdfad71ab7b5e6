#include "halvo/widgets/result_memo.h"

#include "result_memo_accessible.h"
#include "result_memo_text.h"

#include "halvo/qt_commands/widget_commands.h"

#include <QAccessible>
#include <QClipboard>
#include <QEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTextBlock>
#include <QTextCursor>
#include <QTimer>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

namespace halvo::widgets {
TResultMemo::TResultMemo(QWidget* parent)
    : QPlainTextEdit(parent), FText(std::make_unique<Text>()) {
    static const bool kFactoryInstalled = [] {
        QAccessible::installFactory(resultMemoAccessible);
        return true;
    }();
    (void)kFactoryInstalled;
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &TResultMemo::scheduleFollow);
    connect(this, &QPlainTextEdit::cursorPositionChanged, this, [this] {
        if (FInternal)
            return;
        onSelectionChanged();
        scheduleFollow();
        // The text box tells of its caret in the document's positions; what the accessible
        // text interface counts in is the whole text.
        if (QAccessible::isActive()) {
            QAccessibleTextCursorEvent event(
                this, static_cast<int>(
                          std::min<qsizetype>(caretUnit(), std::numeric_limits<int>::max())));
            QAccessible::updateAccessibility(&event);
        }
    });
    connect(this, &QPlainTextEdit::selectionChanged, this, &TResultMemo::onSelectionChanged);
    connect(document(), &QTextDocument::contentsChange, this, [this](int, int removed, int added) {
        if (!FInternal && (removed != 0 || added != 0))
            FEdited = true;
    });
}

TResultMemo::~TResultMemo() = default;

void TResultMemo::markEarlier(const QString& when) {
    if (when.isEmpty() || when == FEarlierWhen)
        return;
    if (!isEarlier()) {
        FHadOwnPalette = testAttribute(Qt::WA_SetPalette);
        FPaletteBefore = palette();
    }
    FEarlierWhen = when;
    applyEarlierPalette();
    const QString said = QStringLiteral("Text of the call at ") + when;
    setToolTip(said);
    // Sends QAccessible::DescriptionChanged, so that a screen reader is told.
    setAccessibleDescription(said);
}

void TResultMemo::applyEarlierPalette() {
    QPalette shown = FPaletteBefore;
    const QColor grey = FPaletteBefore.color(QPalette::Disabled, QPalette::Text);
    shown.setColor(QPalette::Active, QPalette::Text, grey);
    shown.setColor(QPalette::Inactive, QPalette::Text, grey);
    FSettingPalette = true;
    setPalette(shown);
    FSettingPalette = false;
}

void TResultMemo::markCurrent() {
    if (!isEarlier())
        return;
    FEarlierWhen.clear();
    FSettingPalette = true;
    setPalette(FHadOwnPalette ? FPaletteBefore : QPalette());
    FSettingPalette = false;
    setToolTip(QString());
    setAccessibleDescription(QString());
}

void TResultMemo::Clear() {
    FPending.clear();
    FText = std::make_unique<Text>();
    FInternal = true;
    {
        // Not told as the window's rows removed (see showRows): the text is replaced whole.
        const QSignalBlocker quiet(document());
        clear();
    }
    FInternal = false;
    FWindowFirst = FWindowEnd = FWindowUnit = FWindowUnitEnd = 0;
    FWindowStale = FEdited = FAllSelected = false;
    FFarAnchor = -1;
}

void TResultMemo::add(const QString& text) {
    // Kept as it is (a shared QString, no copy) until the memo is seen or read: a successful call
    // adds the whole reply to a memo that lies under the tree, and the next call usually clears
    // it again unseen.
    FPending.push_back({text, nullptr});
}

void TResultMemo::addUtf8(std::shared_ptr<const std::string> utf8, const QString& prefix) {
    if (!utf8)
        utf8 = std::make_shared<const std::string>();
    FPending.push_back({prefix, std::move(utf8)});
}

void TResultMemo::indexPending() const {
    if (FPending.empty())
        return;
    // Indexing changes nothing that a reader of the memo can tell.
    auto* self = const_cast<TResultMemo*>(this);
    self->writeBack();
    for (Pending& pending : std::exchange(self->FPending, {})) {
        Item item;
        if (!pending.utf8) {
            item.text = std::move(pending.text);
            item.end = item.text.size();
        } else if (pending.text.size() < kDisplayBlock / 2 &&
                   !pending.text.contains(QLatin1Char('\n')) &&
                   !pending.text.contains(QLatin1Char('\r'))) {
            item.text = std::move(pending.text);
            item.end = static_cast<qsizetype>(pending.utf8->size());
            item.utf8 = std::move(pending.utf8);
        } else {
            // A prefix that is a text of its own: the prefix and the reply as one text.
            item.text = utf8Text(pending.text, *pending.utf8, 0,
                                 static_cast<qsizetype>(pending.utf8->size()));
            item.end = item.text.size();
        }
        self->FText->append(std::move(item));
    }
    self->FWindowStale = true;
}

void TResultMemo::layOut() const {
    indexPending();
    if (!FWindowStale)
        return;
    auto* self = const_cast<TResultMemo*>(this);
    self->FWindowStale = false;
    const qsizetype rows = FText->rows();
    if (FStartsAtTop)
        self->showRows(0, std::min(rows, kWindowRows));
    else
        self->showRows(std::max<qsizetype>(0, rows - kWindowRows), rows);
    self->FAllSelected = false;
    self->FFarAnchor = -1;
    self->FInternal = true;
    self->moveCursor(FStartsAtTop ? QTextCursor::Start : QTextCursor::End);
    self->FInternal = false;
    QScrollBar* bar = self->verticalScrollBar();
    bar->setValue(FStartsAtTop ? bar->minimum() : bar->maximum());
}

qsizetype TResultMemo::rowCount() const {
    indexPending();
    return FText->rows();
}

bool TResultMemo::laidOut() const {
    return FPending.empty() && !FWindowStale;
}

qsizetype TResultMemo::caretUnit() const {
    // Laying out puts the caret at the end: a screen reader that asks where the caret is in a
    // text no one has seen yet (a reply under the tree) learns it without a window being made.
    if (!laidOut())
        return FStartsAtTop ? 0 : unitCount();
    return FWindowUnit + windowOffset(textCursor().position());
}

qsizetype TResultMemo::anchorUnit() const {
    if (!laidOut())
        return FStartsAtTop ? 0 : unitCount();
    if (FAllSelected)
        return 0;
    if (FFarAnchor >= 0)
        return FFarAnchor;
    return FWindowUnit + windowOffset(textCursor().anchor());
}

qsizetype TResultMemo::unitCount() const {
    indexPending();
    const_cast<TResultMemo*>(this)->writeBack();
    return FText->units();
}

QString TResultMemo::textRange(qsizetype from, qsizetype to) const {
    indexPending();
    const_cast<TResultMemo*>(this)->writeBack();
    return FText->range(from, to);
}

void TResultMemo::selectUnits(qsizetype anchor, qsizetype position) {
    layOut();
    writeBack();
    const qsizetype units = FText->units();
    anchor = std::clamp<qsizetype>(anchor, 0, units);
    position = std::clamp<qsizetype>(position, 0, units);
    if (!FText->empty() && (position < FWindowUnit || position > FWindowUnitEnd))
        moveWindowTo(FText->rowOfUnit(position).index);
    placeSelection(anchor, position);
}

void TResultMemo::selectRange(qsizetype anchor, qsizetype position) {
    selectUnits(anchor, position);
    ensureCursorVisible();
}

// The part of a selection that lies in the window; an anchor beyond it is kept aside.
void TResultMemo::placeSelection(qsizetype anchor, qsizetype position) {
    FInternal = true;
    const int anchorAt =
        positionOfWindowOffset(std::clamp(anchor, FWindowUnit, FWindowUnitEnd) - FWindowUnit);
    QTextCursor cursor(document());
    cursor.setPosition(anchorAt);
    cursor.setPosition(
        positionOfWindowOffset(std::clamp(position, FWindowUnit, FWindowUnitEnd) - FWindowUnit),
        QTextCursor::KeepAnchor);
    setTextCursor(cursor);
    FInternal = false;
    FAllSelected = false;
    FFarAnchor = anchor < FWindowUnit || anchor > FWindowUnitEnd ? anchor : -1;
    FFarAnchorPosition = anchorAt;
}

void TResultMemo::onSelectionChanged() {
    if (FInternal)
        return;
    const QTextCursor cursor = textCursor();
    if (FAllSelected &&
        (cursor.selectionStart() != 0 || cursor.selectionEnd() != document()->characterCount() - 1))
        FAllSelected = false;
    if (FFarAnchor >= 0 && cursor.anchor() != FFarAnchorPosition)
        FFarAnchor = -1;
}

bool TResultMemo::event(QEvent* event) {
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::ShortcutOverride:
    case QEvent::FocusIn:
    case QEvent::InputMethod:
    case QEvent::ContextMenu:
        layOut();
        break;
    case QEvent::PaletteChange:
        // A palette the form sets while the text is an earlier call's is the one to return to;
        // one that only passes down from the window leaves the grey in place.
        if (isEarlier() && !FSettingPalette &&
            palette().color(QPalette::Active, QPalette::Text) !=
                FPaletteBefore.color(QPalette::Disabled, QPalette::Text)) {
            FHadOwnPalette = testAttribute(Qt::WA_SetPalette);
            FPaletteBefore = palette();
            applyEarlierPalette();
        }
        break;
    default:
        break;
    }
    const bool handled = QPlainTextEdit::event(event);
    // The text box repaints only its cursor when the focus comes or goes; the frame needs the
    // whole edge.
    if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)
        viewport()->update();
    return handled;
}

namespace {

bool editsText(const QKeyEvent* event) {
    if (event->matches(QKeySequence::Cut) || event->matches(QKeySequence::Paste))
        return true;
    switch (event->key()) {
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return true;
    default:
        break;
    }
    const QString text = event->text();
    return !text.isEmpty() && text.at(0).isPrint() &&
           !(event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier));
}

} // namespace

void TResultMemo::keyPressEvent(QKeyEvent* event) {
    layOut();
    const qsizetype rows = FText->rows();
    if (event->matches(QKeySequence::SelectAll)) {
        QPlainTextEdit::keyPressEvent(event);
        FAllSelected = true;
        FFarAnchor = -1;
        return;
    }
    if (event->matches(QKeySequence::MoveToStartOfDocument) ||
        event->matches(QKeySequence::SelectStartOfDocument)) {
        if (FWindowFirst > 0)
            moveWindowTo(0);
    } else if (event->matches(QKeySequence::MoveToEndOfDocument) ||
               event->matches(QKeySequence::SelectEndOfDocument)) {
        if (FWindowEnd < rows)
            moveWindowTo(rows, true);
    } else if (FAllSelected && !isReadOnly() && editsText(event)) {
        // What replaces a selection of everything replaces all of the text, not the window.
        if (event->matches(QKeySequence::Cut)) {
            QGuiApplication::clipboard()->setText(text());
            replaceAllForEdit();
            event->accept();
            return;
        }
        replaceAllForEdit();
    }
    QPlainTextEdit::keyPressEvent(event);
}

void TResultMemo::paintEvent(QPaintEvent* event) {
    QPlainTextEdit::paintEvent(event);
    if (!hasFocus())
        return;
    // Inside the text area, over its edge: the document's margin keeps the text clear of it.
    QPainter painter(viewport());
    const QRect area = viewport()->rect();
    const QColor colour = palette().color(QPalette::Active, QPalette::Highlight);
    const int w = kFocusFrameWidth;
    painter.fillRect(QRect(area.left(), area.top(), area.width(), w), colour);
    painter.fillRect(QRect(area.left(), area.bottom() - w + 1, area.width(), w), colour);
    painter.fillRect(QRect(area.left(), area.top(), w, area.height()), colour);
    painter.fillRect(QRect(area.right() - w + 1, area.top(), w, area.height()), colour);
}

bool TResultMemo::viewportEvent(QEvent* event) {
    switch (event->type()) {
    case QEvent::Paint:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::DragEnter:
    case QEvent::Drop:
        layOut();
        break;
    case QEvent::MouseButtonRelease:
        scheduleFollow();
        break;
    default:
        break;
    }
    return QPlainTextEdit::viewportEvent(event);
}

QStringList TResultMemo::lines() const {
    layOut();
    const_cast<TResultMemo*>(this)->writeBack();
    return FText->lines();
}

QString TResultMemo::text() const {
    layOut();
    return textRange(0, unitCount());
}

QMimeData* TResultMemo::createMimeDataFromSelection() const {
    layOut();
    auto* data = new QMimeData;
    if (FAllSelected || FFarAnchor >= 0) {
        const qsizetype anchor = anchorUnit();
        const qsizetype caret = caretUnit();
        data->setText(FAllSelected ? text()
                                   : textRange(std::min(anchor, caret), std::max(anchor, caret)));
        return data;
    }
    const QTextCursor cursor = textCursor();
    data->setText(textBetween(cursor.selectionStart(), cursor.selectionEnd()));
    return data;
}

void TResultMemo::addContextMenuAction(QAction* action) {
    FOwnerActions.append(action);
}

void TResultMemo::contextMenuEvent(QContextMenuEvent* event) {
    if (FOwnerActions.isEmpty()) {
        QPlainTextEdit::contextMenuEvent(event);
        return;
    }
    QMenu* menu = createStandardContextMenu(event->pos());
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->addSeparator();
    menu->addActions(FOwnerActions);
    halvo::qt_commands::popupCommandMenu(menu, event->globalPos(), event->reason());
    event->accept();
}

} // namespace halvo::widgets
