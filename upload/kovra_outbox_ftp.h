// One FTP or FTPS target's session for the outbox: the control connection is kept
// open between items (a photo after the first costs no new login) and made
// again when the server has dropped it. Beyond a plain store it can tell the
// size of a file on the server, continue a broken store from the bytes the
// server holds ("APPE"), and rename a file that was stored under a
// temporary name ("RNFR"/"RNTO").
//
// The same checks as FtpPutFile hold for every store: a file counts as
// stored only on the server's word (its confirmation and, where it answers
// SIZE, the size of the whole file), the Cancel ends the transfer under way
// within about a second, no secret reaches an error text, and an FTPS
// target's certificate is checked on every connection as for FtpPutFile.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "upload/kovra_body_parts.h"
#include "upload/kovra_transfer_control.h"
#include "upload/kovra_web_mac.h"

namespace kovra {

// What the server said to "SIZE name".
struct TFtpSizeAnswer {
  // The server answered (213, or a refusal); false when it could not be
  // asked (no connection, login refused: Failure tells).
  bool Answered = false;
  std::optional<std::uint64_t> Size;  // 213: the file's size
  bool Unsupported = false;           // the server does not know SIZE
  TFtpOutcome Failure;                // when not answered
};

class TFtpSession {
 public:
  // The target's protocol is FTP or FTPS (SFTP targets take RemotePutFile);
  // an empty user logs in as anonymous.
  TFtpSession(TRemoteTarget target, TWebTestOptions options = {});
  ~TFtpSession();
  TFtpSession(const TFtpSession&) = delete;
  TFtpSession& operator=(const TFtpSession&) = delete;

  // Asks the size of a file in the folder the user lands in.
  TFtpSizeAnswer Size(const std::string& name, const TTransferControl& control = {});

  // Stores the body as name. With offset above 0 only the bytes from offset
  // on are sent and appended ("APPE") to the offset bytes the server holds;
  // the file counts as stored when the server then holds the whole body.
  // With delete_partial, a store the server accepted and that failed is
  // deleted ("DELE"); without, the partial file stays for a later append.
  TFtpOutcome Store(const TBodyParts& body, const std::string& name, std::uint64_t offset,
                    bool delete_partial, const TTransferControl& control = {});

  // Renames from to to, replacing a file of that name; true when the server
  // confirmed both steps.
  TFtpOutcome Rename(const std::string& from, const std::string& to,
                     const TTransferControl& control = {});

  // Deletes a file; true when the server confirmed it.
  TFtpOutcome Delete(const std::string& name, const TTransferControl& control = {});

  // Closes the connection; the next call makes a new one.
  void Close();

 private:
  class TImpl;
  std::unique_ptr<TImpl> impl_;
};

// The temporary name a file is uploaded under before it takes its name: the
// receiving desk's folder watchers take in "*.jpg", never "*.part".
std::string TemporaryUploadName(const std::string& name);

}  // namespace kovra
