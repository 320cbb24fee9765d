// The protocol an upload target is reached by. Plain FTP is what every
// target read from an older configuration file uses; the others keep the
// password and the photos off the wire in the clear.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace kovra {

enum class TUploadProtocol {
  Ftp,           // plain FTP
  Ftps,          // FTP with explicit TLS: AUTH TLS on the FTP port
  FtpsImplicit,  // FTP over TLS from the first byte (port 990)
  Sftp,          // the SSH file transfer protocol (port 22)
};

inline constexpr std::array<TUploadProtocol, 4> kUploadProtocols = {
    TUploadProtocol::Ftp, TUploadProtocol::Ftps, TUploadProtocol::FtpsImplicit,
    TUploadProtocol::Sftp};

// The name stored in the configuration file and typed to kovra-cli:
// "ftp", "ftps", "ftps-implicit", "sftp".
std::string_view ProtocolName(TUploadProtocol protocol);
// The protocol of a stored or typed name (exactly as above); nullopt for any
// other text, which must never be taken for plain FTP.
std::optional<TUploadProtocol> ProtocolOfName(std::string_view name);

// What the dialogs show, in the interface language ("FTPS (explicit TLS)").
std::string ProtocolCaption(TUploadProtocol protocol);

// A protocol that checks the server's certificate (the two FTPS kinds).
bool UsesTls(TUploadProtocol protocol);

}  // namespace kovra
