#include "halvo/widgets/reply_view.h"

#include "reply_find.h"

#include "halvo/text/qt_units.h"
#include "halvo/widgets/result_memo.h"

#include <QAccessible>
#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QSaveFile>
#include <QScrollBar>
#include <QShortcut>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <climits>
#include <utility>

namespace halvo::widgets {

namespace {

const QString kSaveCaption = QStringLiteral("Save reply");
// Long enough for a typist's next key, short enough to feel immediate; a count over a 200 MB
// reply is not run on every key.
constexpr int kCountDelayMs = 250;

bool isEnter(const QKeyEvent& key) {
    return key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter;
}

} // namespace

struct TReplyView::Impl {
    TReplyView* view = nullptr;
    QLabel* note = nullptr;
    QLineEdit* field = nullptr;
    QLabel* count = nullptr;
    QCheckBox* wrap = nullptr;
    QPushButton* save = nullptr;
    TResultMemo* memo = nullptr;
    QScrollBar* scroll = nullptr;
    QTimer* countTimer = nullptr;
    bool syncing = false;
    bool syncScheduled = false;
    std::shared_ptr<const std::string> text;
    std::shared_ptr<const std::string> received;
    TReplyFind find;
    bool queryStale = false;

    void build();
    void connectAll();
    void queryEdited();
    void runQuery();
    void step(bool forward);
    void showCount();
    void scheduleSync();
    void syncScrollBar();
    void scrollTo(int row);
};

void TReplyView::Impl::build() {
    auto* layout = new QVBoxLayout(view);
    layout->setContentsMargins(0, 0, 0, 0);
    note = new QLabel(view);
    // The note tells of the reply's bytes and content type, which come from the server.
    note->setTextFormat(Qt::PlainText);
    note->setAccessibleName(QStringLiteral("About the reply"));
    layout->addWidget(note);

    auto* bar = new QHBoxLayout;
    auto* findCaption = new QLabel(QStringLiteral("&Find:"), view);
    field = new QLineEdit(view);
    field->setAccessibleName(QStringLiteral("Find in reply"));
    field->setPlaceholderText(QStringLiteral("Find in reply (Ctrl+F)"));
    field->setClearButtonEnabled(true);
    // Qt's clear button has an icon and no text: a screen reader would find it without a name.
    for (QToolButton* button : field->findChildren<QToolButton*>())
        button->setAccessibleName(QStringLiteral("Clear"));
    findCaption->setBuddy(field);
    count = new QLabel(view);
    count->setTextFormat(Qt::PlainText);
    count->setAccessibleName(QStringLiteral("Matches"));
    count->setMinimumWidth(
        count->fontMetrics().horizontalAdvance(QStringLiteral("999,999 of 999,999")));
    wrap = new QCheckBox(QStringLiteral("&Wrap lines"), view);
    save = new QPushButton(QStringLiteral("&Save reply..."), view);
    bar->addWidget(findCaption);
    bar->addWidget(field, 1);
    bar->addWidget(count);
    bar->addWidget(wrap);
    bar->addWidget(save);
    layout->addLayout(bar);

    memo = new TResultMemo(view);
    memo->setReadOnly(true);
    // Read-only, the caret still moves by keyboard, so a screen reader reads the reply line by
    // line and the window of rows follows it.
    memo->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    memo->setStartsAtTop(true);
    // The memo's own vertical scroll bar would span its window of rows only; this one spans
    // the whole text, by display rows.
    memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    memo->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    memo->setAccessibleName(QStringLiteral("Reply text"));
    scroll = new QScrollBar(Qt::Vertical, view);
    scroll->setAccessibleName(QStringLiteral("Reply position"));
    scroll->setRange(0, 0);
    auto* text = new QHBoxLayout;
    text->setSpacing(0);
    text->addWidget(memo, 1);
    text->addWidget(scroll);
    layout->addLayout(text, 1);
    wrap->setChecked(true);

    countTimer = new QTimer(view);
    countTimer->setSingleShot(true);
    countTimer->setInterval(kCountDelayMs);
}

void TReplyView::Impl::connectAll() {
    QObject::connect(field, &QLineEdit::textEdited, view, [this] { queryEdited(); });
    QObject::connect(countTimer, &QTimer::timeout, view, [this] { runQuery(); });
    QObject::connect(wrap, &QCheckBox::toggled, view, [this](bool on) {
        memo->setLineWrapMode(on ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
    });
    QObject::connect(save, &QPushButton::clicked, view, [this] { view->saveWithDialog(); });
    const auto shortcut = [this](const QKeySequence& keys, auto&& slot) {
        auto* s = new QShortcut(keys, view);
        // The window may hold other finds (the request's text): these keys belong to the reply
        // while the focus is in it.
        s->setContext(Qt::WidgetWithChildrenShortcut);
        QObject::connect(s, &QShortcut::activated, view, slot);
    };
    shortcut(QKeySequence::Find, [this] { view->openFind(); });
    shortcut(QKeySequence(Qt::Key_F3), [this] { step(true); });
    shortcut(QKeySequence(Qt::SHIFT | Qt::Key_F3), [this] { step(false); });
    field->installEventFilter(view);
    memo->installEventFilter(view);
    QObject::connect(memo->verticalScrollBar(), &QScrollBar::valueChanged, view,
                     [this] { scheduleSync(); });
    QObject::connect(memo->verticalScrollBar(), &QScrollBar::rangeChanged, view,
                     [this] { scheduleSync(); });
    QObject::connect(scroll, &QScrollBar::valueChanged, view, [this](int row) { scrollTo(row); });
}

void TReplyView::Impl::scheduleSync() {
    if (syncing || syncScheduled)
        return;
    // After the memo has moved its window: while it does, its rows are in flux.
    syncScheduled = true;
    QTimer::singleShot(0, view, [this] { syncScrollBar(); });
}

// The whole text's rows and the top row in sight, on the scroll bar. Only once the memo is
// seen: counting the rows indexes the text, which an unseen reply is spared.
void TReplyView::Impl::syncScrollBar() {
    syncScheduled = false;
    if (!memo->isVisible())
        return;
    const int line = std::max(1, memo->fontMetrics().lineSpacing());
    const int inSight = std::max(1, memo->viewport()->height() / line);
    const auto rows = static_cast<int>(std::min<qsizetype>(memo->rowCount(), INT_MAX));
    syncing = true;
    scroll->setRange(0, std::max(0, rows - inSight));
    scroll->setPageStep(inSight);
    scroll->setValue(static_cast<int>(std::min<qsizetype>(memo->topRow(), INT_MAX)));
    syncing = false;
}

void TReplyView::Impl::scrollTo(int row) {
    if (syncing)
        return;
    syncing = true;
    memo->scrollToRow(row);
    syncing = false;
}

void TReplyView::Impl::queryEdited() {
    queryStale = true;
    countTimer->start();
}

void TReplyView::Impl::runQuery() {
    countTimer->stop();
    queryStale = false;
    find.setQuery(text::utf8FromQString(field->text()));
    showCount();
}

void TReplyView::Impl::step(bool forward) {
    if (queryStale)
        runQuery();
    if (forward ? find.next() : find.previous()) {
        const auto from = static_cast<qsizetype>(find.unitOffset());
        memo->selectRange(from, from + static_cast<qsizetype>(find.unitLength()));
        // With the lines around it, not on the view's last line.
        memo->centerCursor();
    }
    showCount();
}

void TReplyView::Impl::showCount() {
    QString said;
    if (!find.query().empty()) {
        const QLocale c = QLocale::c();
        if (find.count() == 0)
            said = QStringLiteral("No matches");
        else if (find.ordinal() == 0)
            said = QStringLiteral("%1 matches").arg(c.toString(qulonglong(find.count())));
        else
            said = QStringLiteral("%1 of %2")
                       .arg(c.toString(qulonglong(find.ordinal())),
                            c.toString(qulonglong(find.count())));
    }
    const bool changed = count->text() != said;
    count->setText(said);
    // setAccessibleDescription tells of a change itself; the same words again (F3 on the only
    // match) are told all the same, as a key was pressed for them.
    count->setAccessibleDescription(said);
    field->setAccessibleDescription(said);
    if (!changed && QAccessible::isActive()) {
        QAccessibleEvent described(field, QAccessible::DescriptionChanged);
        QAccessible::updateAccessibility(&described);
    }
    QAccessibleEvent named(count, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&named);
    Q_EMIT view->findCountChanged(said);
}

TReplyView::TReplyView(QWidget* parent) : QWidget(parent), FImpl(std::make_unique<Impl>()) {
    FImpl->view = this;
    FImpl->build();
    FImpl->connectAll();
    setFocusProxy(FImpl->memo);
}

TReplyView::~TReplyView() = default;

void TReplyView::setReply(std::shared_ptr<const std::string> text,
                          std::shared_ptr<const std::string> received, const QString& note) {
    if (!text)
        text = std::make_shared<const std::string>();
    FImpl->text = text;
    FImpl->received = std::move(received);
    FImpl->note->setText(note);
    FImpl->memo->Clear();
    FImpl->memo->addUtf8(text);
    FImpl->find.setText(std::move(text));
    FImpl->runQuery();
    FImpl->save->setEnabled(true);
    FImpl->scheduleSync();
}

void TReplyView::clearReply(const QString& placeholder) {
    FImpl->text.reset();
    FImpl->received.reset();
    FImpl->note->clear();
    FImpl->memo->Clear();
    FImpl->memo->add(placeholder);
    FImpl->find.setText(nullptr);
    FImpl->runQuery();
    FImpl->save->setEnabled(false);
    FImpl->scheduleSync();
}

bool TReplyView::wrapsLines() const {
    return FImpl->memo->lineWrapMode() != QPlainTextEdit::NoWrap;
}

void TReplyView::setWrapsLines(bool wrap) {
    FImpl->wrap->setChecked(wrap);
}

bool TReplyView::saveTo(const QString& path, QString* reason) const {
    static const std::string kNothing;
    const std::string& bytes =
        FImpl->received ? *FImpl->received : (FImpl->text ? *FImpl->text : kNothing);
    const auto fail = [&](const QString& why) {
        if (reason)
            *reason = why;
        return false;
    };
    // QSaveFile writes beside the target and renames once every byte is out: a full disk
    // leaves the old file, not a part of the reply.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return fail(file.errorString());
    if (file.write(bytes.data(), static_cast<qint64>(bytes.size())) !=
        static_cast<qint64>(bytes.size())) {
        const QString why = file.errorString();
        file.cancelWriting();
        return fail(why);
    }
    if (!file.commit())
        return fail(file.errorString());
    return true;
}

void TReplyView::saveWithDialog() {
    if (!FImpl->text)
        return;
    // The dialog asks before it replaces an existing file (QFileDialog::DontConfirmOverwrite
    // stays off, native or not).
    const QString path = QFileDialog::getSaveFileName(
        this, kSaveCaption, QDir::home().filePath(QStringLiteral("reply.txt")));
    if (path.isEmpty())
        return;
    QString reason;
    if (saveTo(path, &reason))
        return;
    // Not QMessageBox::warning: a path or a reason holding '<' would be taken for markup.
    QMessageBox box(QMessageBox::Warning, kSaveCaption,
                    QStringLiteral("Could not save the reply to \"%1\": %2")
                        .arg(QDir::toNativeSeparators(path), reason),
                    QMessageBox::Ok, this);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

void TReplyView::openFind() {
    FImpl->field->setFocus(Qt::ShortcutFocusReason);
    FImpl->field->selectAll();
}

TResultMemo* TReplyView::textBox() const {
    return FImpl->memo;
}

QLineEdit* TReplyView::findField() const {
    return FImpl->field;
}

QLabel* TReplyView::findCount() const {
    return FImpl->count;
}

QScrollBar* TReplyView::scrollBar() const {
    return FImpl->scroll;
}

bool TReplyView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == FImpl->memo &&
        (event->type() == QEvent::Resize || event->type() == QEvent::Show))
        FImpl->scheduleSync();
    if (watched == FImpl->field && event->type() == QEvent::KeyPress) {
        const auto& key = static_cast<const QKeyEvent&>(*event);
        if (isEnter(key)) {
            FImpl->step(!(key.modifiers() & Qt::ShiftModifier));
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace halvo::widgets
