// Mem_Result: the multi-line result box. Each added text starts a new line and every line
// break inside it (CR LF, CR or LF) starts a further one. Wraps at the widget's width and shows
// no scroll bars. Cannot fail except for memory exhaustion.
//
// A reply can be one line of many megabytes, and laying out such a paragraph for wrapping takes
// the text engine tens of seconds. So a long line is kept as several display blocks, cut at safe
// points; the blocks after the first are marked as continuations. Lines(), Text() and copying
// join continuations again, so what comes back is exactly the lines that were added. Only CR,
// LF and CR LF start a line: U+2028, U+2029 and every other character stay characters.
//
// Added text reaches the text document, and so its layout, only when the memo is first painted,
// focused, used or read (layOut): until then it holds the texts themselves, shared, not copied.
// A text may be added as UTF-8 bytes (a reply as received): its UTF-16 is made only then, so a
// reply that nobody looks at in the memo is never converted at all.
// While assistive technology is active the text goes in at once, since a screen reader reads
// the document directly, at any time, without any of those events.
//
// While it has the focus the memo draws a frame of kFocusFrameWidth pixels in the highlight
// colour along the edges of its text area: the styles give a text box no focus frame of its own.
#pragma once

#include <QAccessible>
#include <QPlainTextEdit>
#include <QStringList>

#include <memory>
#include <string>
#include <vector>

namespace halvo::widgets {

class TResultMemo : public QPlainTextEdit, private QAccessible::ActivationObserver {
public:
    // Longest display block, in UTF-16 units.
    static constexpr qsizetype kDisplayBlock = 4096;
    static constexpr int kFocusFrameWidth = 2;

    explicit TResultMemo(QWidget* parent = nullptr);
    ~TResultMemo() override;
    TResultMemo(const TResultMemo&) = delete;
    TResultMemo& operator=(const TResultMemo&) = delete;

    void Clear();
    void add(const QString& text);
    // add(prefix + the text of utf8), utf8 kept shared until then. A leading U+FEFF or U+FFFE
    // is a character like any other, and each ill-formed sequence reads as U+FFFD.
    void addUtf8(std::shared_ptr<const std::string> utf8, const QString& prefix = QString());
    QStringList lines() const;
    // The lines joined by LF.
    QString text() const;
    // Brings every added text into the document now.
    void layOut() const;

    // Whether what the memo shows is the text of an earlier call (while a new one runs, or
    // after an outcome that leaves the memo as it was): then it is drawn in the disabled text
    // colour, and its tooltip and accessible description say "Text of the call at <when>"
    // (when: the earlier call's time as HH:MM:SS). Clear and add do not change it.
    void markEarlier(const QString& when);
    void markCurrent();
    bool isEarlier() const { return !FEarlierWhen.isEmpty(); }

protected:
    bool event(QEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    QMimeData* createMimeDataFromSelection() const override;

private:
    void accessibilityActiveChanged(bool active) override;
    void appendToDocument(const QString& text);
    QString textBetween(int from, int to) const;

    struct Pending {
        QString text; // the text, or the prefix of utf8's
        std::shared_ptr<const std::string> utf8;
    };
    std::vector<Pending> FPending;
    // An empty document holds either no line or one empty line; this tells which.
    bool FHasLine = false;
    bool FAccessibilityActive = false;
    QString FEarlierWhen; // empty while the text is the current call's
};

} // namespace halvo::widgets
