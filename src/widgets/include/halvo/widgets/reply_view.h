// A reply's body as received, for the call details window: read-only, scrollable, with wrap on
// or off, a find of its own (Ctrl+F) and Save reply... . The text is shown from shared UTF-8
// bytes, laid out only where seen (the memo's way), so a 200 MB body opens at once; Save
// writes the bytes exactly as they came, which differ from the text shown when the reply was
// in another charset.
//
// The memo holds only a window of rows in its document, so its own vertical scroll bar would
// span that window; the view's scroll bar spans the whole text instead, one step a display row
// (a line, or a 4096-unit cut of a long one; a wrapped row is still one step), and moves the
// memo's window as it moves. Keys page through the whole text as well (the caret takes the
// window along). The find searches the whole text's bytes, not the window: A..Z in either
// case, other characters exactly, overlapping matches counted.
//
// Ctrl+F, F3 and Shift+F3 are the view's own shortcuts while the focus is in it; a window that
// wants Ctrl+F to reach the find from elsewhere calls openFind from a shortcut of a context
// that excludes the view (one of the same keys active in the view too would be ambiguous, and
// Qt would run neither).
//
// Error contract: saveTo reports a failure through its result; nothing else throws except on
// allocation failure.
#pragma once

#include <QString>
#include <QWidget>

#include <memory>
#include <string>

class QLabel;
class QLineEdit;
class QScrollBar;

namespace halvo::widgets {

class TResultMemo;

class TReplyView : public QWidget {
    Q_OBJECT

public:
    explicit TReplyView(QWidget* parent = nullptr);
    ~TReplyView() override;

    // text: the body as shown, UTF-8 (an ill-formed sequence reads as U+FFFD); received: the
    // bytes Save writes, null when they are text's own. note: a line over the text, plain
    // (e.g. "1,234 bytes, application/json; charset=utf-8"). Neither is copied.
    void setReply(std::shared_ptr<const std::string> text,
                  std::shared_ptr<const std::string> received, const QString& note);
    // No body to show: placeholder says why ("The reply had no body.").
    void clearReply(const QString& placeholder);

    bool wrapsLines() const;
    void setWrapsLines(bool wrap);

    // Writes the bytes Save writes to path, replacing the file; false with a reason on failure.
    bool saveTo(const QString& path, QString* reason) const;
    // Save reply...: asks for a file, confirms replacing an existing one, then saveTo.
    void saveWithDialog();
    // Ctrl+F: the find field takes the focus.
    void openFind();

    TResultMemo* textBox() const;
    // The find's field and its count ("3 of 12", "12 matches" before the first move, "No
    // matches"; also the field's accessible description).
    QLineEdit* findField() const;
    QLabel* findCount() const;
    // The text's vertical scroll bar, by display rows of the whole text (see the header).
    QScrollBar* scrollBar() const;

Q_SIGNALS:
    // The count as it now reads (also when it reads as before, after F3 on the only match): a
    // window whose screen reader bridge needs the words with the event can send them.
    void findCountChanged(const QString& count);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Impl;
    std::unique_ptr<Impl> FImpl;
};

} // namespace halvo::widgets
