// The find bar of a JSON tree view: a text field, the match count ("3 of 1,204", "No matches",
// or why a query is not valid), previous and next, "Only matches", "Only changes", the current
// row's path, and the count of what changed since the previous reply (or why it was not
// compared).
// What is typed is found as it is typed, on a thread of its own (TFindRunner), in the model
// the tree shows; the current match becomes the tree's current row. While the bar shows, the
// tree paints the matches in sight (TJSONTreeView::setRowMarks), and "Only matches" makes it
// show just them and their ancestors (TJSONTreeView::setRowFilter); "Only changes" does the same
// with the rows the tree marks as changed or added (TJSONTreeView::rowChanges), and with both
// ticked the matches among those.
//
// Keys in the bar: Enter / F3 next match, Shift+Enter / Shift+F3 previous (both wrap), Escape
// hides the bar and gives the focus back to the tree.
//
// A screen reader hears the bar through the field's description, which it reads with the field
// and speaks when it changes: the count (or why the query is not valid), the current row and its
// path, and while "Only changes" is ticked the count of the changes. It changes a moment after
// typing stops (kAnnounceDelayMs), not on every key, and at once when Enter or F3 moves to
// another match. The "Only changes" box is described by the count of the changes, told when it
// is ticked or the count changes.
//
// Error contract: nothing here throws but std::bad_alloc.
#pragma once

#include "json_find_runner.h"

#include <QWidget>

#include <cstdint>
#include <memory>
#include <vector>

class QCheckBox;
class QLabel;
class QLineEdit;
class QTimer;
class QToolButton;
class TJSONTreeView;

namespace halvo::find {

class TJsonFindBar : public QWidget {
    Q_OBJECT

public:
    // A child of tree, which places it.
    explicit TJsonFindBar(TJSONTreeView& tree);
    ~TJsonFindBar() override;

    // Shows the bar with the field focused and its text selected.
    void open();
    // Hides the bar, forgets the marks and gives the focus to the tree.
    void close();
    // The tree's nodes were replaced: the matches are of no use any more.
    void treeReset();

    void next();
    void previous();

    // The count's text for the current match (0-based) of total.
    static QString countText(std::size_t current, std::size_t total);

    QLineEdit* field() const { return FField; }
    QLabel* countLabel() const { return FCount; }
    QLabel* pathLabel() const { return FPath; }
    QCheckBox* onlyMatchesBox() const { return FOnlyMatches; }
    QCheckBox* onlyChangesBox() const { return FOnlyChanges; }
    QLabel* changesLabel() const { return FChangesCount; }
    // The bar's controls in the order Tab goes through them.
    std::vector<QWidget*> tabChain() const;
    const std::vector<std::uint32_t>& matches() const { return *FMatches; }
    // Index of the current match, or -1.
    long long currentMatch() const { return FCurrent; }
    // Whether a find is running whose outcome has not come yet.
    bool finding() const { return FFinding; }
    // Whether the runner's thread has a find to do or doing (a stopped one until it has ended).
    bool runnerBusy() const { return FRunner.busy(); }
    // The count's whole text, before it is elided to the label's width.
    const QString& countFullText() const { return FCountText; }
    // The field's description as a screen reader is given it: the count, the current row's
    // text and its path, each once there is one.
    QString spokenText() const;
    // How long after the last key, or after the find's outcome if that comes later, the count
    // is told.
    static constexpr int kAnnounceDelayMs = 600;

Q_SIGNALS:
    // The matches or the current one changed.
    void matchesChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    // The constructor's steps.
    void setUpControls();
    void layOutControls();
    void connectControls();
    void find();
    // Gives the tree the rows to show: the matches only while "Only matches" is ticked, the bar
    // shows, and there is something found or not found; else every row.
    void applyFilter();
    void outcome(const detail::TFindOutcome& outcome);
    void goTo(std::size_t index);
    void showCount();
    void elideCount();
    void showPath();
    // Gives the tree the matches to mark while the bar shows (none while it is hidden).
    void showMarks();
    // The tree's changes were given or forgotten: their count, their rows, the filter.
    void changesReplaced();
    void showChangesCount();
    // The count of the changes is told while the "Only changes" box has the focus.
    void announceChanges();
    // The field's description is what the bar shows now; told to a screen reader while the
    // field has the focus.
    void announce();
    void typed();

    TJSONTreeView& FTree;
    QLineEdit* FField;
    QLabel* FCount;
    QToolButton* FPrevious;
    QToolButton* FNext;
    QCheckBox* FOnlyMatches;
    QCheckBox* FOnlyChanges;
    QLabel* FPath;
    QLabel* FChangesCount;
    // The rows the tree marks as changed or added, for "Only changes", once it was ticked.
    std::vector<std::uint32_t> FChangedRows;
    bool FChangedRowsMade = false;
    // With both boxes ticked: the matches among them.
    std::vector<std::uint32_t> FFilterRows;
    detail::TFindRunner FRunner;
    // Shared with the tree, which paints them: a new find replaces them, never changes them.
    std::shared_ptr<const std::vector<std::uint32_t>> FMatches;
    long long FCurrent = -1;
    QString FError;
    QString FCountText;
    bool FFinding = false;
    // Typing stopped a while ago; the count is told as soon as the find's outcome is in.
    bool FAnnounceDue = false;
    QTimer* FAnnounceTimer;
};

// The bar tree's bottom panel is, or null before the first find.
TJsonFindBar* findBarOf(const TJSONTreeView& tree);
// Opens tree's bar, the field focused; made on first use, as Ctrl+F does once attachFindBar
// (halvo/find/tree_find.h) has given the view its find.
TJsonFindBar& openFindBar(TJSONTreeView& tree);

} // namespace halvo::find
