// Mem_Result: the multi-line result box. Each added text starts a new line and every line
// break inside it (CR LF, CR or LF) starts a further one. Wraps at the widget's width and shows
// no scroll bars. Cannot fail except for memory exhaustion.
//
// A reply can be hundreds of megabytes, one line or millions of them, and the text document
// spends time and memory on every block it holds (a 200 MB reply of line breaks once took
// minutes and 5.6 GB). So the memo keeps the added texts themselves, shared, not copied, with
// an index of their lines, and the document holds only a window of display rows around what is
// in sight; scrolling, moving the caret and Ctrl+Home/Ctrl+End move the window through the
// text. Lines(), Text(), copying (also of Ctrl+A and of a selection reaching past the window)
// and the accessible text read the added texts, never the document, so they see everything.
// What the user types goes into the window and is kept when the window moves on.
//
// A long line is shown as several display rows of at most kDisplayBlock units, cut at safe
// points: a paragraph of many megabytes would take the text engine tens of seconds to lay out.
// Reading back joins the rows again, so what comes back is exactly the lines that were added.
// Only CR, LF and CR LF start a line: U+2028, U+2029 and every other character stay characters.
//
// Added text is indexed only when the memo is first painted, focused, used or read (layOut), so
// a reply that lies unseen under the tree costs nothing. A text may be added as UTF-8 bytes (a
// reply as received): only the rows in the window are ever converted to UTF-16.
// Assistive technology reads the text through the memo's own accessible text interface, by the
// ranges it asks for, from the added texts.
//
// While it has the focus the memo draws a frame of kFocusFrameWidth pixels in the highlight
// colour along the edges of its text area: the styles give a text box no focus frame of its own.
#pragma once

#include <QPalette>
#include <QPlainTextEdit>
#include <QStringList>

#include <memory>
#include <string>
#include <vector>

class QAccessibleInterface;
class QAction;

namespace halvo::widgets {

class TResultMemoAccessible;

class TResultMemo : public QPlainTextEdit {
    Q_OBJECT

public:
    // Longest display row, in UTF-16 units (in bytes for a text added as UTF-8, which makes at
    // most as many units).
    static constexpr qsizetype kDisplayBlock = 4096;
    static constexpr int kFocusFrameWidth = 2;
    // Display rows the document holds at most.
    static constexpr qsizetype kWindowRows = 200;

    explicit TResultMemo(QWidget* parent = nullptr);
    ~TResultMemo() override;
    TResultMemo(const TResultMemo&) = delete;
    TResultMemo& operator=(const TResultMemo&) = delete;

    void Clear();
    void add(const QString& text);
    // add(prefix + the text of utf8), utf8 kept shared. A leading U+FEFF or U+FFFE is a
    // character like any other, and each ill-formed sequence reads as U+FFFD.
    void addUtf8(std::shared_ptr<const std::string> utf8, const QString& prefix = QString());
    QStringList lines() const;
    // The lines joined by LF.
    QString text() const;
    // Indexes every added text and brings the rows at its end into the document, scrolled to
    // the end; cheap, whatever the length of the text.
    void layOut() const;
    // The display rows of the whole text.
    qsizetype rowCount() const;
    // Selects from unit anchor to unit position of the whole text as read back (lines joined by
    // one LF), bringing the window there, and scrolls the caret into sight: a find over the
    // whole text shows its match.
    void selectRange(qsizetype anchor, qsizetype position);
    // Whether a text first laid out shows its start (a reply read from the top) rather than its
    // end (the log-like result box, the default).
    void setStartsAtTop(bool atTop) { FStartsAtTop = atTop; }
    // The memo's own scroll bar spans the window of rows only; a scroll bar over the whole text
    // (the reply view's) reads and sets what is in sight by display rows of the whole text.
    // Both lay the text out.
    qsizetype topRow() const;
    void scrollToRow(qsizetype row);

    // Whether what the memo shows is the text of an earlier call (while a new one runs, or
    // after an outcome that leaves the memo as it was): then it is drawn in the disabled text
    // colour, and its tooltip and accessible description say "Text of the call at <when>"
    // (when: the earlier call's time as HH:MM:SS). Clear and add do not change it; a palette
    // set meanwhile is what markCurrent returns to.
    void markEarlier(const QString& when);
    void markCurrent();
    bool isEarlier() const { return !FEarlierWhen.isEmpty(); }

    // Commands of the memo's owner, at the end of its right-click menu after the editing ones;
    // the memo does not own them.
    void addContextMenuAction(QAction* action);

protected:
    bool event(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    QMimeData* createMimeDataFromSelection() const override;

private:
    friend class TResultMemoAccessible;
    struct Item;
    struct Row;
    class Text;

    // Whether the added text has been brought into the window since it was added: it is when
    // the memo was painted, focused, used or read by lines().
    bool laidOut() const;
    // Unit offsets in the whole text, as read back.
    qsizetype caretUnit() const;
    qsizetype anchorUnit() const;
    QString textRange(qsizetype from, qsizetype to) const;
    qsizetype unitCount() const;
    void selectUnits(qsizetype anchor, qsizetype position);
    void placeSelection(qsizetype anchor, qsizetype position);
    QString textBetween(int from, int to) const;

    void indexPending() const;
    void writeBack();
    void showRows(qsizetype first, qsizetype last);
    void moveWindowTo(qsizetype row, bool toEnd = false);
    void followView();
    // The display row of the whole text at the top of what is in sight, the window as it is.
    qsizetype windowTopRow() const;
    void scheduleFollow();
    qsizetype windowOffset(int position) const;
    int positionOfWindowOffset(qsizetype offset) const;
    void replaceAllForEdit();
    void onSelectionChanged();
    void applyEarlierPalette();

    QList<QAction*> FOwnerActions;

    struct Pending {
        QString text; // the text, or the prefix of utf8's
        std::shared_ptr<const std::string> utf8;
    };
    mutable std::vector<Pending> FPending;
    std::unique_ptr<Text> FText;
    // The window: display rows [FWindowFirst, FWindowEnd) of the text, its first row's text
    // starting at unit FWindowUnit.
    qsizetype FWindowFirst = 0;
    qsizetype FWindowEnd = 0;
    qsizetype FWindowUnit = 0;
    qsizetype FWindowUnitEnd = 0;
    mutable bool FWindowStale = false; // rows added since the window was made
    bool FEdited = false;              // the user changed the window
    bool FInternal = false;            // the memo itself is changing the document
    bool FFollowScheduled = false;
    bool FAllSelected = false; // Ctrl+A: everything, not just the window
    bool FStartsAtTop = false;
    // A selection's end beyond the window: its unit, and where it stands in the document.
    qsizetype FFarAnchor = -1;
    int FFarAnchorPosition = -1;

    QString FEarlierWhen; // empty while the text is the current call's
    QPalette FPaletteBefore;
    bool FHadOwnPalette = false;
    bool FSettingPalette = false;
};

} // namespace halvo::widgets
