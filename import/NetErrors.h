#pragma once
// The librarian's sentence for a failure of the network transfers (FTP and HTTP through libcurl): what
// went wrong in words that tell a wrong server name or port from no network at all, from a refused login
// and from a failed encryption, with the library's own text kept below it as the detail.

#include <QString>

#include <functional>

namespace NetErrors {

// Whether this computer has a network link at all (an interface other than the loopback, up, with an
// address): a server name that does not resolve is then more likely mistyped than the internet missing.
// Tests put a stand-in here.
std::function<bool()>& NetworkPresent();

// The Polish sentence for a libcurl code (CURLcode); a general one for a code without its own.
QString Sentence(int curlCode);
// The sentence and, on the next line, "Szczegóły: " with the library's text (left out when empty).
QString WithDetail(int curlCode, const QString& detail);

} // namespace NetErrors
