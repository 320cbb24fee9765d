// Trusting a server an upload refused: the certificate of an FTPS target is
// pinned in the target's settings, the key of an SFTP target goes into the
// known-hosts file beside the configuration file. kovra-cli's "settings
// trust" and the window's question after an upload both end here.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "base/kovra_errors.h"
#include "settings/kovra_fingerprint.h"
#include "upload/kovra_upload_run.h"

namespace kovra {

// A server the user cannot be asked about by this run, told in words.
class ETrustRefused : public EKovraError {
 public:
  using EKovraError::EKovraError;
};

// A refusal of a run that the user may answer by trusting the server: a key
// met for the first time, or a certificate the system does not trust for a
// target that pins none. A changed key or a certificate other than the
// pinned one is not offered: that is what an attack looks like.
struct TTrustOffer {
  std::string TargetName;
  bool Certificate = false;  // a certificate, or else a host key
  std::string Fingerprint;   // as the refusal showed it
};

// The offers of a run's failures, one per target, in the order they came.
std::vector<TTrustOffer> TrustOffers(const std::vector<TUploadFailure>& failures);

// Trusts the server of the target named target_name (the first of that name)
// in the configuration file at config: an FTPS target stores the fingerprint
// as its one trusted certificate, an SFTP target's host and port get it in
// the known-hosts file (KnownHostsFileOf config), replacing a key trusted
// before. Raises ETrustRefused when there is no such target or it uses plain
// FTP or a protocol this program does not know; EFileError and
// EConfigUnreadable as UpdateSettingsFile and TrustHostKey raise them.
void TrustServer(const std::filesystem::path& config, const std::string& target_name,
                 const TFingerprint& fingerprint);

}  // namespace kovra
