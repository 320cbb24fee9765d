// Keeping secrets (passwords, the service token) out of every text the user
// sees: error texts, report lines, what kovra-cli prints. A server may echo a
// request back in its answer, so a secret is looked for as it was sent and in
// the forms an echo gives it: JSON-escaped (also "\/" and "\u00fc"),
// URL-encoded, HTML-escaped, and any mix of these within one occurrence.
#pragma once

#include <string>
#include <vector>

namespace kovra {

// The text with every occurrence of a secret, in any of those forms, replaced
// by "***", wherever it stands: also glued to other letters ("PASSsecret"),
// since a server's echo need not leave a blank around it. A very short secret
// therefore masks the same letters in ordinary words too; a password leaking
// into a report is the worse outcome. Empty secrets are ignored. Never throws
// (apart from running out of memory).
std::string RedactSecrets(std::string text, const std::vector<std::string>& secrets);

}  // namespace kovra
