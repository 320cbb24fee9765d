/*
 * Turns an upload protocol into its stored name and its translated caption, and reads a name back
 * by searching those same names.
 */
#include "settings/kovra_upload_protocol.h"

#include "settings/kovra_strings.h"

namespace kovra {

std::string_view ProtocolName(TUploadProtocol protocol) {
  switch (protocol) {
    // Plain FTP shares the return after the switch, so a value outside the enum gives "ftp" too.
    case TUploadProtocol::Ftp:
      break;
    case TUploadProtocol::Ftps:
      return "ftps";
    case TUploadProtocol::FtpsImplicit:
      return "ftps-implicit";
    case TUploadProtocol::Sftp:
      return "sftp";
  }
  return "ftp";
}

std::optional<TUploadProtocol> ProtocolOfName(std::string_view name) {
  // A protocol left out of kUploadProtocols would have a name that is never read back.
  for (const TUploadProtocol protocol : kUploadProtocols)
    if (ProtocolName(protocol) == name)
      return protocol;
  return std::nullopt;
}

std::string ProtocolCaption(TUploadProtocol protocol) {
  switch (protocol) {
    case TUploadProtocol::Ftp:
      break;
    case TUploadProtocol::Ftps:
      return Tr(rs::ProtocolFtps);
    case TUploadProtocol::FtpsImplicit:
      return Tr(rs::ProtocolFtpsImplicit);
    case TUploadProtocol::Sftp:
      return Tr(rs::ProtocolSftp);
  }
  return Tr(rs::ProtocolFtp);
}

bool UsesTls(TUploadProtocol protocol) {
  // SFTP gives false: it is encrypted by SSH, not TLS.
  return protocol == TUploadProtocol::Ftps || protocol == TUploadProtocol::FtpsImplicit;
}

}  // namespace kovra
