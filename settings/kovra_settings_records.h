// The plain records of the settings: one upload target, one author, and the
// value types of the single settings (colours and window states).
#pragma once

#include <cstdint>
#include <string>

#include "base/kovra_dates.h"

namespace kovra {

// A colour of the widget toolkit: red in the low byte (0x00BBGGRR).
using TColor = std::int32_t;

enum class TWindowState { Normal = 0, Minimized = 1, Maximized = 2, FullScreen = 3 };

// One upload target. A new target has every text empty (its protocol plain
// FTP) and is inactive.
struct TKovraSiteSettings {
  bool UploadActive = false;
  std::string UploadName;
  std::string UploadPassword;
  std::string UploadPort;  // kept exactly as typed; the FTP client gets it unchanged
  std::string UploadSource;
  std::string UploadUrl;
  std::string UploadUser;
  // How the target is reached: "ftp" (also for every target of an older
  // file), "ftps", "ftps-implicit" or "sftp" (kovra_upload_protocol.h).
  std::string UploadProtocol = "ftp";
  // SFTP: the private key file logged in with (empty: the password), and the
  // key's passphrase (empty when it has none).
  std::string UploadKeyFile{};
  std::string UploadKeyPassphrase{};
  // FTPS: the SHA-256 fingerprint of the one certificate trusted for this
  // target in place of the system's store; empty when the store decides.
  // (The members added after the first seven have initializers, so that a
  // target listed with the first seven values alone is complete.)
  std::string UploadCertFingerprint{};
  // Files go up under a temporary name and are renamed when whole, so the
  // receiving desk never takes in a half-written photo. On for new targets;
  // a stored target without the element (an older file) reads as off.
  bool UploadTemporaryName = true;

  void Assign(const TKovraSiteSettings& source) { *this = source; }
  bool operator==(const TKovraSiteSettings&) const = default;
};

// One author (photographer). Only the first author of the list is used; the
// others are kept and written back unchanged.
struct TKovraAuthorSettings {
  TDateTime CounterDate = 0;  // the day DailyCounter belongs to, whole days
  std::int32_t DailyCounter = 0;
  std::string AuthorFamilyEng;
  std::string AuthorFamilyNat;
  std::string AuthorNameEng;
  std::string AuthorNameNat;
  std::string Photocode;
  bool ZentaroInUse = false;
  std::string ZentaroAddress;
  std::string ZentaroLogin;
  std::string ZentaroPassword;
  bool ZentaroEmbedIntoCollection = false;

  void Assign(const TKovraAuthorSettings& source) { *this = source; }
  bool operator==(const TKovraAuthorSettings&) const = default;
};

}  // namespace kovra
