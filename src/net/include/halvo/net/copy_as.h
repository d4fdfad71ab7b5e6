// A request as written, turned into a command that sends the same request line and the same
// headers from a terminal: curl for a POSIX shell, Invoke-WebRequest for PowerShell. The
// commands hold the token, as the request did: the user asked to take the call away.
//
// Every byte a token or a header may hold is quoted so that the shell reads it as data, never
// as syntax (no expansion, no command substitution, no line break ending the command).
//
// Error contract: nothing here throws except on allocation failure.
#pragma once

#include <string>
#include <string_view>

namespace halvo::net {

// requestBytes: RequestReport::requestBytes (request line to the empty line); https: the scheme
// it was sent with. One line, without a line end. Empty when requestBytes is not a request.
std::string curlCommand(std::string_view requestBytes, bool https);
std::string powerShellCommand(std::string_view requestBytes, bool https);

} // namespace halvo::net
