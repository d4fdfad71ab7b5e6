#include "announcer.h"

#include "halvo/text/qt_units.h"
#include "halvo/text/text_utils.h"

#include <QAccessible>
#include <QAccessibleWidget>

namespace halvo::app {

namespace {

class AnnouncerAccessible : public QAccessibleWidget {
public:
    explicit AnnouncerAccessible(TAnnouncer* announcer)
        : QAccessibleWidget(announcer, QAccessible::Notification) {}
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name)
            return static_cast<const TAnnouncer*>(widget())->announced();
        return QString();
    }
};

bool endsSentence(QStringView part) {
    const QChar last = part.back();
    return last == u'.' || last == u'!' || last == u'?' || last == u'\u061F';
}

} // namespace

QString spokenSentences(const QStringList& parts) {
    QString spoken;
    for (QString part : parts) {
        part.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
        part.replace(u'\r', u' ').replace(u'\n', u' ');
        part = part.trimmed();
        // A caption whose value is empty ("Response JSON Format Error: ") ends there.
        if (part.endsWith(u':'))
            part.chop(1);
        if (part.isEmpty())
            continue;
        if (!spoken.isEmpty())
            spoken += u' ';
        spoken += part;
        if (!endsSentence(part))
            spoken += u'.';
    }
    return spoken;
}

QString firstLine(QStringView text, qsizetype maxUnits) {
    qsizetype end = 0;
    while (end < text.size() && text[end] != u'\r' && text[end] != u'\n')
        ++end;
    return text::elidedStart(text.first(end), maxUnits);
}

QString firstLineOfUtf8(std::string_view utf8, qsizetype maxUnits) {
    // A UTF-16 unit takes at most 3 bytes of UTF-8 (4 for a pair): this many bytes hold more
    // than maxUnits of any text, and the elision then says that more follows.
    const std::size_t readBytes = static_cast<std::size_t>(maxUnits) * 3 + 4;
    const std::string_view start = utf8.substr(0, readBytes);
    return text::withVisibleControls(firstLine(text::qStringFromUtf8(start), maxUnits));
}

TAnnouncer::TAnnouncer(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("Announcer"));
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // Nothing to see: it is there only for the accessibility tree.
    setGeometry(0, 0, 0, 0);
    // Registered before anyone asks, so that Qt keeps this interface rather than a plain one.
    QAccessible::registerAccessibleInterface(new AnnouncerAccessible(this));
}

void TAnnouncer::announce(const QString& text) {
    FAnnounced = text;
    // The name first, so that a client which caches it reads the new one when the showing
    // event makes it present the notification.
    QAccessibleEvent named(this, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&named);
    QAccessibleEvent shown(this, QAccessible::ObjectShow);
    QAccessible::updateAccessibility(&shown);
}

} // namespace halvo::app
