// Mem_Result: the multi-line result box. Each added text starts a new line and every line
// break inside it (CR LF, CR or LF) starts a further one. Wraps at the widget's width and shows
// no scroll bars. Cannot fail except for memory exhaustion.
//
// A reply can be one line of many megabytes, and laying out such a paragraph for wrapping takes
// the text engine tens of seconds. So a long line is kept as several display blocks, cut at safe
// points; the blocks after the first are marked as continuations. Lines(), Text() and copying
// join continuations again, so what comes back is exactly the lines that were added.
#pragma once

#include <QPlainTextEdit>
#include <QStringList>

namespace halvo::app {

class TResultMemo : public QPlainTextEdit {
public:
    // Longest display block, in UTF-16 units.
    static constexpr qsizetype kDisplayBlock = 4096;

    explicit TResultMemo(QWidget* parent = nullptr);

    void Clear();
    void Add(const QString& text);
    QStringList Lines() const;
    // The lines joined by LF.
    QString Text() const;

protected:
    QMimeData* createMimeDataFromSelection() const override;

private:
    QString textBetween(int from, int to) const;

    // An empty document holds either no line or one empty line; this tells which.
    bool m_hasLine = false;
};

} // namespace halvo::app
