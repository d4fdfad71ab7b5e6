// The application's title and its two kinds of modal box: the user message (one OK button,
// no icon) and the error box that reports an exception which left an event handler (error
// icon, one OK button). Both are captioned with the application's title and show plain text
// only, so nothing a server sends can inject markup.
//
// guardHandler is the one place where exceptions leaving a handler are caught: it runs the
// handler and turns any exception into the error box, so Qt never sees one unwind.
#pragma once

#include <QString>

#include <functional>

class QWidget;

namespace halvo::app {

// The program file's name without its folder and without everything from its first full
// stop on, lower case after the first character.
QString applicationTitleFor(const QString& programPath);
// applicationTitleFor the running executable.
QString applicationTitle();

// The error box's text: the message, plus "." when its last character lies above ".".
QString errorBoxText(const QString& message);

enum class BoxKind { Message, Error };

// Shows a modal box and returns once the user closed it.
void showMessageBox(QWidget* parent, const QString& text);
void showErrorBox(const QString& message);

// Runs handler; an exception that leaves it is shown in the error box and goes no further.
void guardHandler(const std::function<void()>& handler) noexcept;

// Tests replace the modal boxes with a recorder; an empty function restores the real boxes.
using BoxHook = std::function<void(BoxKind kind, const QString& caption, const QString& text)>;
void setBoxHookForTesting(BoxHook hook);

} // namespace halvo::app
