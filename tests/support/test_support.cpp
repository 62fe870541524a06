// The test helpers themselves: later device and dialog tests stand on them.
#include "modal_answerer.h"
#include "pty_pair.h"
#include "test_environment.h"

#include <QApplication>
#include <QMessageBox>
#include <QTest>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

class TestSupport : public QObject {
  Q_OBJECT
  TestEnvironment m_env;

 private slots:
  void environmentIsTemporary() {
    QVERIFY(m_env.isValid());
    QCOMPARE(qEnvironmentVariable("XDG_CONFIG_HOME"), m_env.configHome());
    // The working directory is reported with symbolic links resolved, so the temporary path has to
    // be resolved too before the two can match.
    QCOMPARE(QDir::currentPath(), QDir(m_env.workDir()).canonicalPath());
  }

  void ptyRoundTripThroughTheLink() {
    PtyPair pty;
    const std::string link = (m_env.workDir() + "/ttyEMU0").toStdString();
    QVERIFY(pty.open(link));
    const int fd = ::open(link.c_str(), O_RDWR | O_NOCTTY);
    QVERIFY(fd >= 0);
    // The explicit length keeps the zero byte: built from the literal alone, the string would end
    // after its first byte.
    QVERIFY(pty.write(std::string("\xA5\x00\x01", 3)));
    char buffer[8] = {};
    pollfd pfd{fd, POLLIN, 0};
    QCOMPARE(::poll(&pfd, 1, 1000), 1);
    QCOMPARE(int(::read(fd, buffer, sizeof buffer)), 3);
    QCOMPARE(std::string(buffer, 3), std::string("\xA5\x00\x01", 3));
    QCOMPARE(int(::write(fd, "ok", 2)), 2);
    QCOMPARE(pty.readExactly(2, 1000), std::string("ok"));

    // Hang-up: the open slave sees POLLHUP; re-creation re-points the same link.
    pty.hangUp();
    pfd = {fd, POLLIN, 0};
    QCOMPARE(::poll(&pfd, 1, 1000), 1);
    // POLLHUP is reported although only POLLIN was asked for, so the poll above returns 1 without
    // any data.
    QVERIFY(pfd.revents & POLLHUP);
    ::close(fd);
    QVERIFY(pty.recreate());
    char target[256] = {};
    // readlink() writes no terminator; the zeroed buffer and the byte held back supply it.
    QVERIFY(::readlink(link.c_str(), target, sizeof target - 1) > 0);
    QCOMPARE(std::string(target), pty.slavePath());
    const int again = ::open(link.c_str(), O_RDWR | O_NOCTTY);
    QVERIFY(again >= 0);
    ::close(again);
  }

  void modalDialogsAreAnswered() {
    ModalAnswerer answerer;
    // Arming has to come first, because critical() blocks in its own event loop until something
    // closes the box.
    answerer.arm();
    const int result = QMessageBox::critical(nullptr, QStringLiteral("严重错误"), QStringLiteral("无法创建数据库"));
    QCOMPARE(result, int(QMessageBox::Ok));
    QCOMPARE(answerer.answeredCount(), 1);
    QCOMPARE(answerer.answeredTexts().first(), QStringLiteral("严重错误\n无法创建数据库"));
  }
};

QTEST_MAIN(TestSupport)
#include "test_support.moc"
