// One running Kovra per configuration file. A second start hands the photos
// and folders it was given to the running window over a local socket and
// exits, instead of opening a second window that would write the same
// configuration file.
//
// The running program holds a lock file beside the socket for its whole run,
// so that two starts at the same moment cannot both take the role; a lock or
// socket left by a program that crashed is taken over.
#pragma once

#include <QByteArray>
#include <QLocalServer>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <filesystem>
#include <memory>
#include <optional>

class QLocalSocket;
class QLockFile;

namespace kovra::ui {

// The socket's path for the program that uses config_file, named after the
// user's id and a digest of the configuration file's path, so that each
// configuration (and each test with its own XDG_CONFIG_HOME) has its own. It
// lies in a folder only the user may write: the user's runtime folder
// (XDG_RUNTIME_DIR) when it is one, else the folder "kovra" in the user's
// cache folder (XDG_CACHE_HOME, or ~/.cache), made with mode 0700 and checked
// to be the user's own. Never in a shared folder such as /tmp, where another
// user could take the name first. Empty when there is no such folder or the
// path would not fit a socket: the program then runs without a hand-over.
QString InstanceSocketPath(const std::filesystem::path& config_file);

// The folder a socket may lie in: true when folder is a folder (not a link)
// owned by this user that no one else may write; with make_private, a missing
// folder is made with mode 0700 and one of the user's that others may use is
// closed to them.
bool IsPrivateFolder(const QString& folder, bool make_private);

// The hand-over message: a fixed header, the payload's length (4 bytes,
// big-endian), then each path in UTF-8 followed by a NUL byte. The answer of
// the running program is kOpenAnswer.
QByteArray EncodeOpenMessage(const QStringList& paths);
inline constexpr char kOpenAnswer[] = "OK\n";
// Payloads above this are refused (thousands of paths fit).
inline constexpr qsizetype kMaxOpenPayload = qsizetype(1) << 20;

struct TOpenMessage {
  enum class TState { Incomplete, Invalid, Complete };
  TState state = TState::Incomplete;
  QStringList paths;  // when Complete
};
// Reads what has arrived so far. Invalid: a wrong header, a length above
// kMaxOpenPayload, bytes after the payload, or a payload that is not a row of
// NUL-terminated absolute paths in UTF-8. What arrives is only ever taken as
// paths: never as options or commands.
TOpenMessage ParseOpenMessage(const QByteArray& received);

class TInstanceChannel : public QObject {
  Q_OBJECT

 public:
  explicit TInstanceChannel(QString socket_path, QObject* parent = nullptr);
  ~TInstanceChannel() override;

  // Takes the role of the running program when no other program holds it:
  // locks and listens. False when another one holds it. When the lock cannot
  // be made at all (an unwritable folder, no socket path) the program runs
  // alone and this returns true with a warning.
  bool Claim();
  // The running program: from now on, paths that arrive (also those that
  // arrived since Claim) are answered and emitted as PathsReceived.
  void StartReceiving();
  // A second start: sends the paths to the running program, retrying while it
  // is still starting, and emits HandOverFinished once it has answered, or with
  // the reason it failed after timeout_ms.
  void HandOver(const QStringList& paths, int timeout_ms);

 signals:
  void PathsReceived(const QStringList& paths);
  void HandOverFinished(bool ok, const QString& error);

 private:
  void AcceptConnections();
  void ConnectToRunning();
  void FinishHandOver(bool ok, const QString& error);

  QString socket_path_;
  std::unique_ptr<QLockFile> lock_;
  QLocalServer server_;
  bool receiving_ = false;
  // The hand-over of a second start.
  std::unique_ptr<QLocalSocket> client_;
  QByteArray message_;
  QByteArray answer_;
  QTimer deadline_;
  bool finished_ = false;
};

}  // namespace kovra::ui
