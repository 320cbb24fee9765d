/*
 * Turns the refusals of an upload run into questions about trust and writes the user's answer
 * down. TrustOffers only filters the failures and changes nothing; TrustServer does its work
 * inside the callback of UpdateSettingsFile. The target name links the two steps, so an answer
 * goes to the first target in the configuration that bears the offer's name.
 */
#include "upload/kovra_server_trust.h"

#include <algorithm>

#include "settings/kovra_known_hosts.h"
#include "settings/kovra_settings.h"
#include "settings/kovra_strings.h"
#include "settings/kovra_upload_protocol.h"

namespace kovra {

std::vector<TTrustOffer> TrustOffers(const std::vector<TUploadFailure>& failures) {
  std::vector<TTrustOffer> offers;
  for (const TUploadFailure& failure : failures) {
    const bool certificate = failure.Kind == TUploadFailureKind::CertificateNotTrusted &&
                             failure.TrustedFingerprint.empty();
    const bool key = failure.Kind == TUploadFailureKind::HostKeyUnknown;
    if ((!certificate && !key) || failure.Fingerprint.empty())
      continue;
    // Many photos can fail at one target, so only the first fitting failure makes an offer: three
    // photos refused by one server give one offer, with the first one's fingerprint.
    const bool offered = std::any_of(offers.begin(), offers.end(), [&](const TTrustOffer& offer) {
      return offer.TargetName == failure.TargetName;
    });
    if (!offered)
      offers.push_back({failure.TargetName, certificate, failure.Fingerprint});
  }
  return offers;
}

void TrustServer(const std::filesystem::path& config, const std::string& target_name,
                 const TFingerprint& fingerprint) {
  UpdateSettingsFile(
      config,
      [&](TKovraSettings& current, TConfigFound) {
        TKovraSiteSettingsList& targets = current.UploadSettingsList();
        for (int i = 0; i < targets.Count(); ++i) {
          TKovraSiteSettings& target = targets.Items(i);
          if (target.UploadName != target_name)
            continue;
          // A protocol name that is not known leaves this empty, and an empty optional compares
          // unequal to Sftp, so such a target ends in the refusal below just as plain FTP does.
          const auto protocol = ProtocolOfName(target.UploadProtocol);
          if (protocol && UsesTls(*protocol)) {
            target.UploadCertFingerprint = FingerprintHex(fingerprint);
          } else if (protocol == TUploadProtocol::Sftp) {
            TrustHostKey(KnownHostsFileOf(config),
                         KnownHostName(target.UploadUrl, target.UploadPort), fingerprint);
          } else {
            throw ETrustRefused(Tr(rs::TrustPlainTarget, {target_name}));
          }
          return;
        }
        throw ETrustRefused(Tr(rs::NoTargetNamed, {target_name}));
      },
      TUnreadableConfig::Refuse);
}

}  // namespace kovra
