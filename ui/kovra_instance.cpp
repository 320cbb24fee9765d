#include "ui/kovra_instance.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QLocalSocket>
#include <QLockFile>
#include <QStringDecoder>
#include <QtEndian>

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <memory>
#include <utility>

#include "base/kovra_process.h"
#include "settings/kovra_config_location.h"

namespace kovra::ui {

namespace {

constexpr char kHeader[] = "KOVRA-OPEN\x01";
constexpr qsizetype kHeaderSize = sizeof(kHeader) - 1;
constexpr qsizetype kLengthSize = 4;
// A connection that has not sent a whole message by then is dropped.
constexpr int kIdleConnectionMs = 10000;
// How soon a second start tries again while the running program holds the
// lock but is not listening yet.
constexpr int kRetryConnectMs = 100;
// Unix socket paths must fit sockaddr_un (108 bytes with the final NUL).
constexpr qsizetype kMaxSocketPath = 100;

// Both ends of the socket must belong to this user: the socket lives in a
// folder of the user's where that folder exists, but the temporary folder is
// shared, and paths of one user's photos must not reach another user.
bool PeerIsThisUser(qintptr descriptor) {
#ifdef SO_PEERCRED
  ucred peer{};
  socklen_t size = sizeof peer;
  return getsockopt(static_cast<int>(descriptor), SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 &&
         peer.uid == getuid();
#else
  // Without peer credentials the socket's file mode (owner only) is the guard.
  return descriptor >= 0;
#endif
}

}  // namespace

bool IsPrivateFolder(const QString& folder, bool make_private) {
  const QByteArray name = QFile::encodeName(folder);
  if (name.isEmpty() || !QDir::isAbsolutePath(folder))
    return false;
  if (make_private && ::mkdir(name.constData(), 0700) != 0 && errno != EEXIST)
    return false;
  struct stat st {};
  // lstat: a link could lead anywhere, also into another user's folder.
  if (::lstat(name.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid())
    return false;
  if ((st.st_mode & 077) == 0)
    return true;
  return make_private && ::chmod(name.constData(), 0700) == 0;
}

QString InstanceSocketPath(const std::filesystem::path& config_file) {
  QString folder = QString::fromStdString(process::GetEnv("XDG_RUNTIME_DIR").value_or(""));
  if (!IsPrivateFolder(folder, false)) {
    QString cache = QString::fromStdString(process::GetEnv("XDG_CACHE_HOME").value_or(""));
    if (!QDir::isAbsolutePath(cache)) {
      const std::string home = HomeFolder();
      if (home.empty())
        return {};
      cache = QString::fromStdString(home) + "/.cache";
    }
    // The cache folder itself may be shared on odd systems; its "kovra"
    // folder is made the user's own.
    QDir().mkpath(cache);
    folder = QDir(cache).filePath("kovra");
    if (!IsPrivateFolder(folder, true))
      return {};
  }
  const QByteArray digest =
      QCryptographicHash::hash(QByteArray::fromStdString(config_file.string()),
                               QCryptographicHash::Sha256)
          .toHex()
          .left(16);
  const QString name = QString("kovra-%1-%2").arg(getuid()).arg(QString::fromLatin1(digest));
  const QString path = QDir(folder).filePath(name);
  return QFile::encodeName(path).size() <= kMaxSocketPath ? path : QString();
}

QByteArray EncodeOpenMessage(const QStringList& paths) {
  QByteArray payload;
  for (const QString& path : paths)
    payload += path.toUtf8() + '\0';
  QByteArray message(kHeader, kHeaderSize);
  char length[kLengthSize];
  qToBigEndian(static_cast<quint32>(payload.size()), length);
  message.append(length, kLengthSize);
  return message + payload;
}

TOpenMessage ParseOpenMessage(const QByteArray& received) {
  using TState = TOpenMessage::TState;
  // A wrong start is known from its first bytes; no need to wait for more.
  if (!QByteArray(kHeader, kHeaderSize).startsWith(received.left(kHeaderSize)))
    return {TState::Invalid, {}};
  if (received.size() < kHeaderSize + kLengthSize)
    return {};
  const quint32 length = qFromBigEndian<quint32>(received.constData() + kHeaderSize);
  if (length > kMaxOpenPayload)
    return {TState::Invalid, {}};
  const qsizetype end = kHeaderSize + kLengthSize + static_cast<qsizetype>(length);
  if (received.size() < end)
    return {};
  if (received.size() > end)
    return {TState::Invalid, {}};
  const QByteArray payload = received.mid(kHeaderSize + kLengthSize);
  if (!payload.isEmpty() && !payload.endsWith('\0'))
    return {TState::Invalid, {}};
  QList<QByteArray> parts = payload.split('\0');
  parts.removeLast();  // after the last NUL, or the empty payload itself
  TOpenMessage message{TState::Complete, {}};
  for (const QByteArray& part : parts) {
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString path = utf8(part);
    if (part.isEmpty() || utf8.hasError() || !QDir::isAbsolutePath(path))
      return {TState::Invalid, {}};
    message.paths << path;
  }
  return message;
}

TInstanceChannel::TInstanceChannel(QString socket_path, QObject* parent)
    : QObject(parent), socket_path_(std::move(socket_path)) {
  deadline_.setSingleShot(true);
  connect(&deadline_, &QTimer::timeout, this,
          [this] { FinishHandOver(false, "the running Kovra did not answer"); });
}

TInstanceChannel::~TInstanceChannel() {
  // Closing removes the socket file; the lock goes with lock_.
  server_.close();
}

bool TInstanceChannel::Claim() {
  if (socket_path_.isEmpty()) {
    qWarning(
        "kovra: no folder of the user's own for the instance socket; a second start will "
        "open a second window");
    return true;
  }
  lock_ = std::make_unique<QLockFile>(socket_path_ + ".lock");
  // Only a lock whose program has ended is stale, however old it is.
  lock_->setStaleLockTime(0);
  if (!lock_->tryLock(0)) {
    if (lock_->error() == QLockFile::LockFailedError)
      return false;
    qWarning("kovra: cannot create %s.lock; a second start will open a second window",
             qPrintable(socket_path_));
    return true;
  }
  // A socket file left by a program that crashed would make listen fail.
  QLocalServer::removeServer(socket_path_);
  server_.setSocketOptions(QLocalServer::UserAccessOption);
  if (!server_.listen(socket_path_))
    qWarning("kovra: cannot listen on %s: %s", qPrintable(socket_path_),
             qPrintable(server_.errorString()));
  return true;
}

void TInstanceChannel::StartReceiving() {
  if (receiving_)
    return;
  receiving_ = true;
  connect(&server_, &QLocalServer::newConnection, this, &TInstanceChannel::AcceptConnections);
  // Connections made before now wait in the server's queue.
  AcceptConnections();
}

void TInstanceChannel::AcceptConnections() {
  while (QLocalSocket* socket = server_.nextPendingConnection()) {
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    if (!PeerIsThisUser(socket->socketDescriptor())) {
      socket->abort();
      continue;
    }
    QTimer::singleShot(kIdleConnectionMs, socket, [socket] { socket->abort(); });
    auto received = std::make_shared<QByteArray>();
    const auto read = [this, socket, received] {
      received->append(socket->readAll());
      const TOpenMessage message = ParseOpenMessage(*received);
      if (message.state == TOpenMessage::TState::Incomplete)
        return;
      if (message.state == TOpenMessage::TState::Invalid) {
        socket->abort();
        return;
      }
      socket->write(kOpenAnswer);
      socket->disconnectFromServer();
      emit PathsReceived(message.paths);
    };
    connect(socket, &QLocalSocket::readyRead, this, read);
    if (socket->bytesAvailable() > 0)
      read();
  }
}

void TInstanceChannel::HandOver(const QStringList& paths, int timeout_ms) {
  message_ = EncodeOpenMessage(paths);
  answer_.clear();
  finished_ = false;
  deadline_.start(timeout_ms);
  ConnectToRunning();
}

void TInstanceChannel::ConnectToRunning() {
  client_ = std::make_unique<QLocalSocket>();
  QLocalSocket* socket = client_.get();
  connect(socket, &QLocalSocket::connected, this, [this, socket] {
    if (!PeerIsThisUser(socket->socketDescriptor())) {
      FinishHandOver(false, "the socket " + socket_path_ + " belongs to another user");
      return;
    }
    socket->write(message_);
  });
  connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
    answer_ += socket->readAll();
    const QByteArray expected(kOpenAnswer);
    if (answer_ == expected)
      FinishHandOver(true, {});
    else if (!expected.startsWith(answer_))
      FinishHandOver(false, "the running Kovra gave an unexpected answer");
  });
  connect(socket, &QLocalSocket::errorOccurred, this,
          [this, socket](QLocalSocket::LocalSocketError error) {
            if (finished_)
              return;
            // The running program takes the lock a moment before it listens.
            if (error == QLocalSocket::ServerNotFoundError ||
                error == QLocalSocket::ConnectionRefusedError) {
              QTimer::singleShot(kRetryConnectMs, this, [this] {
                if (!finished_)
                  ConnectToRunning();
              });
              return;
            }
            FinishHandOver(false, socket->errorString());
          });
  socket->connectToServer(socket_path_);
}

void TInstanceChannel::FinishHandOver(bool ok, const QString& error) {
  if (finished_)
    return;
  finished_ = true;
  deadline_.stop();
  emit HandOverFinished(ok, error);
}

}  // namespace kovra::ui
