// One running Kovra per configuration file: the hand-over message, two
// channels in one process playing the running program and a second start,
// what is left by a program that crashed, and the built program started twice.
#include <QElapsedTimer>
#include <QLocalSocket>
#include <QLockFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>

#include <sys/resource.h>
#include <unistd.h>

#include <filesystem>

#include "base/kovra_process.h"
#include "settings/kovra_settings.h"
#include "tests/support/kovra_test_jpeg.h"
#include "ui/kovra_instance.h"

using kovra::ui::EncodeOpenMessage;
using kovra::ui::ParseOpenMessage;
using kovra::ui::TInstanceChannel;
using TState = kovra::ui::TOpenMessage::TState;

Q_DECLARE_METATYPE(TState)

namespace {

// A message with the right header around any payload.
QByteArray WithHeader(const QByteArray& payload, quint32 length) {
  QByteArray message = EncodeOpenMessage({});
  message.chop(4);
  char bytes[4];
  qToBigEndian(length, bytes);
  return message + QByteArray(bytes, 4) + payload;
}
QByteArray WithHeader(const QByteArray& payload) {
  return WithHeader(payload, static_cast<quint32>(payload.size()));
}

// The soft and hard core size limits of a process, as the kernel shows them.
QStringList CoreLimit(qint64 pid) {
  QFile limits(QString("/proc/%1/limits").arg(pid));
  if (!limits.open(QIODevice::ReadOnly))
    return {};
  for (const QByteArray& line : limits.readAll().split('\n'))
    if (line.startsWith("Max core file size"))
      return QString::fromLatin1(line.mid(18)).split(' ', Qt::SkipEmptyParts).mid(0, 2);
  return {};
}

bool Listening(const QString& socket) {
  QLocalSocket client;
  client.connectToServer(socket);
  return client.waitForConnected(1000);
}

}  // namespace

class TestInstance : public QObject {
  Q_OBJECT

  QTemporaryDir dir_;
  QString socket_;

 private slots:
  void init() {
    QVERIFY(dir_.isValid());
    socket_ = dir_.filePath(QString("kovra-%1").arg(QTest::currentTestFunction()));
  }

  void cleanup() { kovra::process::ClearEnvOverrides(); }

  void messageRoundTrip() {
    const QStringList paths{"/photos/Москва 1.jpg", "/photos/folder", "/a"};
    const auto parsed = ParseOpenMessage(EncodeOpenMessage(paths));
    QCOMPARE(parsed.state, TState::Complete);
    QCOMPARE(parsed.paths, paths);
    const auto empty = ParseOpenMessage(EncodeOpenMessage({}));
    QCOMPARE(empty.state, TState::Complete);  // no paths: only bring the window forward
    QVERIFY(empty.paths.isEmpty());
  }

  void messagesThatAreNotPaths_data() {
    QTest::addColumn<QByteArray>("received");
    QTest::addColumn<TState>("state");
    const QByteArray whole = EncodeOpenMessage({"/a.jpg"});
    QTest::newRow("nothing yet") << QByteArray() << TState::Incomplete;
    QTest::newRow("part of the header") << whole.left(5) << TState::Incomplete;
    QTest::newRow("header without length") << whole.left(13) << TState::Incomplete;
    QTest::newRow("part of the payload") << whole.left(whole.size() - 1) << TState::Incomplete;
    QTest::newRow("another header") << QByteArray("GET / HTTP/1.0\r\n\r\n") << TState::Invalid;
    QTest::newRow("another header, first byte") << QByteArray("G") << TState::Invalid;
    QTest::newRow("bytes after the payload") << whole + "x" << TState::Invalid;
    QTest::newRow("payload above the limit")
        << WithHeader("", quint32(kovra::ui::kMaxOpenPayload + 1)) << TState::Invalid;
    QTest::newRow("path without its NUL") << WithHeader("/a.jpg") << TState::Invalid;
    QTest::newRow("empty path") << WithHeader(QByteArray("/a.jpg\0\0", 8)) << TState::Invalid;
    QTest::newRow("relative path") << WithHeader(QByteArray("a.jpg\0", 6)) << TState::Invalid;
    QTest::newRow("option") << WithHeader(QByteArray("--lang=ru\0", 10)) << TState::Invalid;
    QTest::newRow("not UTF-8") << WithHeader(QByteArray("/a\xff.jpg\0", 8)) << TState::Invalid;
  }

  void messagesThatAreNotPaths() {
    QFETCH(QByteArray, received);
    QFETCH(TState, state);
    const auto parsed = ParseOpenMessage(received);
    QCOMPARE(parsed.state, state);
    QVERIFY(parsed.paths.isEmpty());
  }

  void socketPathPerUserAndConfiguration() {
    kovra::process::OverrideEnv("XDG_RUNTIME_DIR", dir_.path().toStdString());
    const QString one = kovra::ui::InstanceSocketPath("/home/a/.config/kovra/kovra.cfg");
    QVERIFY(one.startsWith(dir_.path() + "/kovra-" + QString::number(getuid()) + "-"));
    QCOMPARE(kovra::ui::InstanceSocketPath("/home/a/.config/kovra/kovra.cfg"), one);
    QVERIFY(kovra::ui::InstanceSocketPath("/tmp/test/kovra/kovra.cfg") != one);
  }

  // Never a predictable name in a shared folder, where another user could
  // make it first: without a runtime folder of the user's own, the socket
  // lies in a folder of the cache folder that only the user may use.
  void socketFolderIsTheUsersOwn_data() {
    QTest::addColumn<QString>("runtime");  // XDG_RUNTIME_DIR; "-": unset
    QTest::addColumn<QString>("cache");    // XDG_CACHE_HOME below the test's folder
    QTest::addColumn<QString>("folder");   // where the socket lies; "": none
    QTest::newRow("no runtime folder") << "-"
                                       << "cache"
                                       << "cache/kovra";
    QTest::newRow("a shared runtime folder") << "/tmp"
                                             << "cache"
                                             << "cache/kovra";
    QTest::newRow("a runtime folder that is no folder") << "/dev/null"
                                                        << "cache"
                                                        << "cache/kovra";
    QTest::newRow("too long for a socket") << "-" << QString(120, 'c') << "";
  }
  void socketFolderIsTheUsersOwn() {
    QFETCH(QString, runtime);
    QFETCH(QString, cache);
    QFETCH(QString, folder);
    kovra::process::OverrideEnv(
        "XDG_RUNTIME_DIR",
        runtime == "-" ? std::nullopt : std::optional<std::string>(runtime.toStdString()));
    kovra::process::OverrideEnv("XDG_CACHE_HOME", dir_.filePath(cache).toStdString());
    const QString path = kovra::ui::InstanceSocketPath("/home/a/.config/kovra/kovra.cfg");
    if (folder.isEmpty()) {
      QCOMPARE(path, QString());
      // Then the program runs alone rather than somewhere shared.
      TInstanceChannel alone(path);
      QVERIFY(alone.Claim());
      return;
    }
    QCOMPARE(QFileInfo(path).absolutePath(), dir_.filePath(folder));
    QVERIFY(!path.startsWith(QDir::tempPath() + "/kovra-"));
    const QFileInfo made(dir_.filePath(folder));
    QCOMPARE(made.permissions() & (QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
                                   QFile::ReadOther | QFile::WriteOther | QFile::ExeOther),
             QFileDevice::Permissions());
  }

  void socketFolderOpenToOthersIsClosedOrRefused() {
    const QString folder = dir_.filePath("cache/kovra");
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                              QFile::WriteOther | QFile::ExeOther));
    QVERIFY(kovra::ui::IsPrivateFolder(folder, true));
    QVERIFY(!(QFileInfo(folder).permissions() & QFile::WriteOther));
    // A link in its place is not followed; another user's folder is refused.
    QVERIFY(QDir().mkpath(dir_.filePath("elsewhere")));
    QVERIFY(QFile::link(dir_.filePath("elsewhere"), dir_.filePath("link")));
    QVERIFY(!kovra::ui::IsPrivateFolder(dir_.filePath("link"), true));
    QVERIFY(!kovra::ui::IsPrivateFolder("relative", true));
    if (geteuid() == 0) {
      const QByteArray theirs = QFile::encodeName(dir_.filePath("theirs"));
      QVERIFY(QDir().mkpath(dir_.filePath("theirs")));
      QCOMPARE(chown(theirs.constData(), 65534, 65534), 0);
      QVERIFY(!kovra::ui::IsPrivateFolder(dir_.filePath("theirs"), true));
    }
  }

  void secondStartHandsItsPathsOver() {
    TInstanceChannel running(socket_);
    QVERIFY(running.Claim());
    QSignalSpy received(&running, &TInstanceChannel::PathsReceived);
    running.StartReceiving();

    TInstanceChannel second(socket_);
    QVERIFY(!second.Claim());
    QSignalSpy finished(&second, &TInstanceChannel::HandOverFinished);
    const QStringList paths{"/photos/1.jpg", "/photos/day two"};
    second.HandOver(paths, 20000);
    QTRY_COMPARE(finished.size(), 1);
    QCOMPARE(finished.at(0).at(0).toBool(), true);
    QCOMPARE(received.size(), 1);
    QCOMPARE(received.at(0).at(0).toStringList(), paths);

    // Another start later is answered as well.
    TInstanceChannel third(socket_);
    QVERIFY(!third.Claim());
    QSignalSpy third_finished(&third, &TInstanceChannel::HandOverFinished);
    third.HandOver({}, 20000);
    QTRY_COMPARE(third_finished.size(), 1);
    QCOMPARE(third_finished.at(0).at(0).toBool(), true);
    QCOMPARE(received.size(), 2);
    QVERIFY(received.at(1).at(0).toStringList().isEmpty());
  }

  // The running program listens from the start but takes paths only once its
  // window is up; what arrives before waits for that.
  void pathsWaitUntilTheRunningProgramReceives() {
    TInstanceChannel running(socket_);
    QVERIFY(running.Claim());
    QSignalSpy received(&running, &TInstanceChannel::PathsReceived);
    QLocalSocket client;
    client.connectToServer(socket_);
    QVERIFY(client.waitForConnected(5000));
    client.write(EncodeOpenMessage({"/a.jpg"}));
    QVERIFY(client.waitForBytesWritten(5000));
    QCoreApplication::processEvents();
    QCOMPARE(received.size(), 0);
    QCOMPARE(client.bytesAvailable(), 0);
    running.StartReceiving();
    QTRY_COMPARE(received.size(), 1);
    QCOMPARE(received.at(0).at(0).toStringList(), QStringList{"/a.jpg"});
    QTRY_VERIFY(client.bytesAvailable() >= 3);
    QCOMPARE(client.readAll(), QByteArray(kovra::ui::kOpenAnswer));
  }

  void whatACrashedProgramLeftIsTakenOver() {
    // A lock of a process that has ended, and its socket file.
    QProcess ended;
    ended.start("sleep", {"60"});
    QVERIFY(ended.waitForStarted());
    const qint64 dead_pid = ended.processId();
    ended.kill();
    QVERIFY(ended.waitForFinished());
    {
      QFile lock(socket_ + ".lock");
      QVERIFY(lock.open(QIODevice::WriteOnly));
      lock.write(QByteArray::number(dead_pid) + "\ntst_instance\n" +
                 QSysInfo::machineHostName().toUtf8() + "\n");
    }
    {
      QFile left(socket_);
      QVERIFY(left.open(QIODevice::WriteOnly));
    }
    TInstanceChannel running(socket_);
    QVERIFY(running.Claim());
    running.StartReceiving();
    QSignalSpy received(&running, &TInstanceChannel::PathsReceived);
    TInstanceChannel second(socket_);
    QVERIFY(!second.Claim());
    QSignalSpy finished(&second, &TInstanceChannel::HandOverFinished);
    second.HandOver({"/b.jpg"}, 20000);
    QTRY_COMPARE(finished.size(), 1);
    QCOMPARE(finished.at(0).at(0).toBool(), true);
    QCOMPARE(received.size(), 1);
  }

  void handOverFailsWhenNobodyAnswers() {
    // Another program holds the lock but never listens.
    QLockFile holder(socket_ + ".lock");
    QVERIFY(holder.tryLock(0));
    TInstanceChannel second(socket_);
    QVERIFY(!second.Claim());
    QSignalSpy finished(&second, &TInstanceChannel::HandOverFinished);
    second.HandOver({"/a.jpg"}, 500);
    QVERIFY(finished.wait(20000));
    QCOMPARE(finished.at(0).at(0).toBool(), false);
    QVERIFY(!finished.at(0).at(1).toString().isEmpty());
  }

  // What is not a hand-over message is dropped unanswered and never reaches
  // the window; the channel keeps serving.
  void foreignMessagesAreDropped() {
    TInstanceChannel running(socket_);
    QVERIFY(running.Claim());
    QSignalSpy received(&running, &TInstanceChannel::PathsReceived);
    running.StartReceiving();
    for (const QByteArray& bytes :
         {QByteArray("GET / HTTP/1.0\r\n\r\n"), WithHeader(QByteArray("relative.jpg\0", 13))}) {
      QLocalSocket client;
      client.connectToServer(socket_);
      QVERIFY(client.waitForConnected(5000));
      client.write(bytes);
      QTRY_COMPARE(client.state(), QLocalSocket::UnconnectedState);
      QVERIFY(client.readAll().isEmpty());
    }
    QCOMPARE(received.size(), 0);
    TInstanceChannel second(socket_);
    QSignalSpy finished(&second, &TInstanceChannel::HandOverFinished);
    second.HandOver({"/a.jpg"}, 20000);
    QTRY_COMPARE(finished.size(), 1);
    QCOMPARE(received.size(), 1);
  }

  // The built program started twice: the second start hands its photo to the
  // first and ends without touching the configuration.
  void builtProgramStartedTwice() {
    QTemporaryDir home;
    QVERIFY(home.isValid());
    const QString config_home = home.filePath("config");
    const QString runtime = home.filePath("runtime");
    QVERIFY(QDir().mkpath(runtime));
    QVERIFY(QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    const QString photo = home.filePath("photo.jpg");
    kovra::test::WriteFile(photo.toStdString(), kovra::test::MakeTestJpeg(64, 48));

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("HOME", home.path());
    env.insert("XDG_CONFIG_HOME", config_home);
    env.insert("XDG_RUNTIME_DIR", runtime);
    env.insert("LANG", "C");
    const QString program = QString(KOVRA_BINARY_DIR) + "/app/kovra";

    kovra::process::OverrideEnv("XDG_RUNTIME_DIR", runtime.toStdString());
    const QString config = config_home + "/kovra/kovra.cfg";
    const QString socket = kovra::ui::InstanceSocketPath(config.toStdString());

    QProcess first;
    first.setProcessEnvironment(env);
    first.setProcessChannelMode(QProcess::ForwardedChannels);
    // Cores allowed as far as the hard limit lets: the program takes it back.
    first.setChildProcessModifier([] {
      rlimit core{};
      getrlimit(RLIMIT_CORE, &core);
      core.rlim_cur = core.rlim_max;
      setrlimit(RLIMIT_CORE, &core);
    });
    first.start(program, {photo});
    QVERIFY(first.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(Listening(socket), 60000);
    // The window holds passwords: no core file may hold them.
    QCOMPARE(CoreLimit(first.processId()), QStringList({"0", "0"}));

    QProcess second;
    second.setProcessEnvironment(env);
    second.setProcessChannelMode(QProcess::ForwardedChannels);
    second.start(program, {"-l", "ru", photo});
    QVERIFY(second.waitForFinished(60000));
    QCOMPARE(second.exitStatus(), QProcess::NormalExit);
    QCOMPARE(second.exitCode(), 0);
    QCOMPARE(first.state(), QProcess::Running);
    // Only the running program writes the configuration, when it ends.
    QVERIFY(!QFileInfo::exists(config));

    // A start after the first one was killed takes over its lock and socket.
    first.kill();
    QVERIFY(first.waitForFinished(60000));
    QVERIFY(QFileInfo::exists(socket));
    QProcess third;
    third.setProcessEnvironment(env);
    third.setProcessChannelMode(QProcess::ForwardedChannels);
    third.start(program, {photo});
    QVERIFY(third.waitForStarted());
    // The socket file the killed program left refuses connections until the
    // new one listens on it.
    QTRY_VERIFY_WITH_TIMEOUT(Listening(socket), 60000);
    QCOMPARE(third.state(), QProcess::Running);
    third.kill();
    QVERIFY(third.waitForFinished(60000));
  }

  // A running program that does not answer (here: one that holds the lock
  // but never listens) keeps a second start waiting a few seconds only; then
  // it opens a window of its own.
  void secondStartOpensItsOwnWindowWhenNobodyAnswers() {
    QTemporaryDir home;
    QVERIFY(home.isValid());
    const QString runtime = home.filePath("runtime");
    QVERIFY(QDir().mkpath(runtime));
    QVERIFY(QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("HOME", home.path());
    env.insert("XDG_CONFIG_HOME", home.filePath("config"));
    env.insert("XDG_RUNTIME_DIR", runtime);
    env.insert("LANG", "C");
    kovra::process::OverrideEnv("XDG_RUNTIME_DIR", runtime.toStdString());
    const QString socket =
        kovra::ui::InstanceSocketPath((home.filePath("config") + "/kovra/kovra.cfg").toStdString());
    QLockFile holder(socket + ".lock");
    QVERIFY(holder.tryLock(0));

    QProcess second;
    second.setProcessEnvironment(env);
    second.setProcessChannelMode(QProcess::MergedChannels);
    QElapsedTimer waited;
    waited.start();
    second.start(QString(KOVRA_BINARY_DIR) + "/app/kovra", {});
    QVERIFY(second.waitForStarted());
    QByteArray output;
    QTRY_VERIFY_WITH_TIMEOUT((output += second.readAll()).contains("opening a window of its own"),
                             60000);
    QVERIFY2(waited.elapsed() < 30000, qPrintable(QString::number(waited.elapsed())));
    // Still running, with its window, a while later.
    QTest::qWait(1000);
    QCOMPARE(second.state(), QProcess::Running);
    second.kill();
    QVERIFY(second.waitForFinished(60000));
  }
};

QTEST_MAIN(TestInstance)
#include "tst_instance.moc"
