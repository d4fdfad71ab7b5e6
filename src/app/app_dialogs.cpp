#include "app_dialogs.h"

#include "halvo/text/text_utils.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QMessageBox>

#include <exception>

namespace halvo::app {
namespace {

BoxHook& boxHook() {
    static BoxHook hook;
    return hook;
}

void showBox(BoxKind kind, QWidget* parent, const QString& text) {
    const QString caption = applicationTitle();
    if (boxHook()) {
        boxHook()(kind, caption, text);
        return;
    }
    QMessageBox box(kind == BoxKind::Error ? QMessageBox::Critical : QMessageBox::NoIcon, caption,
                    text, QMessageBox::Ok, parent);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

} // namespace

QString applicationTitleFor(const QString& programPath) {
    QString name = QFileInfo(programPath).fileName();
    const qsizetype dot = name.indexOf(QLatin1Char('.'));
    if (dot >= 0)
        name.truncate(dot);
    if (name.size() > 1)
        name = name.left(1) + name.mid(1).toLower();
    return name;
}

QString applicationTitle() {
    return applicationTitleFor(QCoreApplication::applicationFilePath());
}

QString errorBoxText(const QString& message) {
    if (!message.isEmpty() && message.back() > QLatin1Char('.'))
        return message + QLatin1Char('.');
    return message;
}

void showMessageBox(QWidget* parent, const QString& text) {
    showBox(BoxKind::Message, parent, text);
}

void showErrorBox(const QString& message) {
    // An exception's message can quote what a server sent: its controls are shown as marks.
    showBox(BoxKind::Error, nullptr, text::withVisibleControls(errorBoxText(message)));
}

void guardHandler(const std::function<void()>& handler) noexcept {
    try {
        try {
            handler();
        } catch (const std::exception& e) {
            showErrorBox(QString::fromUtf8(e.what()));
        } catch (...) {
            showErrorBox(QStringLiteral("Unknown exception"));
        }
    } catch (...) {
        // The box itself failed (out of memory): nothing more can be reported.
    }
}

void setBoxHookForTesting(BoxHook hook) {
    boxHook() = std::move(hook);
}

} // namespace halvo::app
