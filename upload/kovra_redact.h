// Keeping secrets (passwords, the service token) out of every text the user
// sees: error texts, report lines, what kovra-cli prints. A server may echo a
// request back in its answer, so a secret is looked for as it was sent and in
// the forms an echo gives it: JSON-escaped, URL-encoded, HTML-escaped.
#pragma once

#include <string>
#include <vector>

namespace kovra {

// The text with every occurrence of a secret, in any of those forms, replaced
// by "***". An occurrence counts only where it stands alone: not glued to
// letters or digits on a side where the secret itself has one, so a short
// secret never turns the same letters inside ordinary words into "***".
// Empty secrets are ignored. Never throws (apart from running out of memory).
std::string RedactSecrets(std::string text, const std::vector<std::string>& secrets);

}  // namespace kovra
