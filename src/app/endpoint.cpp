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

QString buildApiUrl(int itemIndex, const QString& token, const QString& prefix) {
    if (itemIndex != 0)
        return QString();
    return prefix + trimControls(token);
}

} // namespace halvo::app
