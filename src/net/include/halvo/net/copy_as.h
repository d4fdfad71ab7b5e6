// A request as written, turned into a command that sends the same request line and the same
// headers from a terminal: curl for a POSIX shell, Invoke-WebRequest for PowerShell. The
// commands hold the token, as the request did: the user asked to take the call away.
//
// Every byte a token or a header may hold is quoted so that the shell reads it as data, never
// as syntax (no expansion, no command substitution, no line break ending the command):
//   curl: runs of printable ASCII (0x20..0x7E) in single quotes, a quote as '\''; runs of any
//     other byte (controls, DEL, everything above 0x7E, UTF-8 included) as $'\xHH', each run
//     closed before the next. $'...' is bash's, zsh's and ksh's, not plain POSIX sh: the line is
//     for those shells. Escaping all non-ASCII keeps the bytes exact whatever the terminal's
//     encoding, and puts no invisible or bidirectional character in the line.
//   PowerShell: printable ASCII in single quotes, a quote as ''; every other byte as
//     [char]0xHH (the character of that number), joined by + in parentheses. This also keeps
//     out the typographic quotes PowerShell takes for ' (U+2018..U+201B).
//
// The commands, exactly:
//   curl --http1.1 -sS --path-as-is -g -H '<Name>: <value>' ... '<scheme>://<Host><target>'
//     Every header line in order, Host included (curl's own would drop a default port the
//     program writes), each as "Name: value" with the value's optional white space removed;
//     an empty value as "Name;", curl's way of sending one (a bare "Name:" removes it). Then
//     -H 'User-Agent:' and -H 'Accept:' for those of curl's own headers the request does not
//     send. --path-as-is and -g keep the target's bytes ("/../", [], {}, percent-escapes) as
//     they are. With these, curl 7.88 over https sends the request line and exactly the
//     request's header set (its test runs it against a local server); only the order of the
//     lines may differ, and it reads the user's .curlrc as it always does.
//   Invoke-WebRequest -UseBasicParsing -Uri '<url>' -UserAgent '<UA>' -Headers @{ 'N' = 'v'; .. }
//     -UserAgent only when the request sends one (without it PowerShell sends its own);
//     -Headers with every other header but Host, which .NET writes from the URL (without the
//     port when it is the scheme's default); a name repeated goes once, its values joined by
//     ", " (a Cookie's by "; "). What .NET itself then adds, drops or refuses (a byte above
//     0x7E in a header value, a content header on a GET, its normalising of the URL) is its
//     own: this text is checked by its characters only, no PowerShell being installed where
//     the tests run. -UseBasicParsing is needed by Windows PowerShell 5.1 and ignored by 7.
//
// Error contract: nothing here throws except on allocation failure.
#pragma once

#include <string>
#include <string_view>

namespace halvo::net {

// requestBytes: RequestReport::requestBytes (request line to the empty line); https: the scheme
// it was sent with. One line, without a line end. Empty when requestBytes is not a request that
// can be sent again as it is: anything but "GET <target> HTTP/1.1", header lines and the empty
// line; a target that is not origin-form printable ASCII without '#' (URL parsers refuse the
// rest, and never send a fragment); a header line that is not "token: value"; a value with a
// NUL, a CR or an LF; no Host, or two, or one that is not a bare host and port (no '@', '/',
// '\').
std::string curlCommand(std::string_view requestBytes, bool https);
std::string powerShellCommand(std::string_view requestBytes, bool https);

} // namespace halvo::net
