#include "endpoint.h"

#include "build_config.h"
#include "halvo/text/text_utils.h"

namespace halvo::app {

using text::trimControls;

QString defaultEndpointPrefix() {
    return QStringLiteral("https://") + QString::fromUtf8(build::kApiHost) +
           QStringLiteral("/apijsonv2.php?token=");
}

QString serviceListItem() {
    return QString::fromUtf8(build::kServiceDomain) + QStringLiteral(" [ API ]");
}

QString encodeQueryValue(const QString& value) {
    // Only RFC 3986's unreserved characters can stand in a query value without changing how the
    // service splits the query: an '&' would start a second parameter, a '+' reads as a blank to
    // form decoders, a '#' ends the query and a '%' would begin an escape of its own.
    static constexpr char kHex[] = "0123456789ABCDEF";
    QString out;
    const QByteArray bytes = value.toUtf8();
    out.reserve(bytes.size());
    for (const char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                                (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_' ||
                                c == '~';
        if (unreserved) {
            out += QLatin1Char(ch);
        } else {
            out += QLatin1Char('%');
            out += QLatin1Char(kHex[c >> 4]);
            out += QLatin1Char(kHex[c & 0x0F]);
        }
    }
    return out;
}

QString buildApiUrl(int itemIndex, const QString& token, const QString& prefix) {
    if (itemIndex != 0)
        return QString();
    return prefix + encodeQueryValue(trimControls(token));
}

} // namespace halvo::app
