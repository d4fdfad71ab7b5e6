#include "halvo/text/text_utils.h"

namespace halvo::text {

QString trimControls(const QString& text) {
    qsizetype first = 0;
    qsizetype last = text.size();
    while (first < last && text.at(first).unicode() <= 0x20)
        ++first;
    while (last > first && text.at(last - 1).unicode() <= 0x20)
        --last;
    if (first == 0 && last == text.size())
        return text;
    return text.mid(first, last - first);
}

} // namespace halvo::text
