// The rates service endpoint: the built-in prefix and the URL built from the API list's
// position and the typed token. Pure functions; they cannot fail.
#pragma once

#include <QString>

namespace halvo::app {

// "https://" + the API host chosen at build time + "/apijsonv2.php?token=".
QString defaultEndpointPrefix();

// The text shown in the API list for the service's one API.
QString serviceListItem();

// The UTF-8 bytes of `value` with every byte outside RFC 3986's unreserved set written as
// "%XX" (upper-case hex), so that the value reads back whole as one query parameter.
QString encodeQueryValue(const QString& value);

// Position 0: prefix + the token trimmed of code points up to U+0020, percent-encoded; any other
// position (-1 for no selection included): the empty text.
QString buildApiUrl(int itemIndex, const QString& token, const QString& prefix);

} // namespace halvo::app
