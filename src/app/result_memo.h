// Mem_Result: the multi-line result box. Each added text starts a new line and every line
// break inside it (CR LF, CR or LF) starts a further one. Wraps at the widget's width and shows
// no scroll bars. Cannot fail except for memory exhaustion.
#pragma once

#include <QPlainTextEdit>
#include <QStringList>

namespace halvo::app {

class TResultMemo : public QPlainTextEdit {
public:
    explicit TResultMemo(QWidget* parent = nullptr);

    void Clear();
    void Add(const QString& text);
    QStringList Lines() const;
};

} // namespace halvo::app
