// The SFTP side of RemotePutFile (kovra_web_mac.h), which checks the file
// name and the login texts before it hands over. Internal to upload/.
#pragma once

#include <string>

#include "upload/kovra_web_mac.h"

namespace kovra {

TFtpOutcome SftpPutFile(const TBodyParts& body, const TRemoteTarget& target,
                        const std::string& fileName, const TTransferControl& control,
                        const TWebTestOptions& options);

}  // namespace kovra
