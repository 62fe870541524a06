// The serial port against real pseudo-terminals: the test holds the master side and plays the
// device.
#include "prompt_bound.h"
#include "pty_pair.h"
#include "serial.h"
#include "test_environment.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTest>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <chrono>
#include <thread>

namespace {

// The second value is the read constant in milliseconds. At 2000 it ends a read on silence after
// two seconds, and the zero after it adds nothing per byte asked for.
const serial::PortTimeouts kRv7Timeouts{serial::kNoInterByteTimeout, 2000, 0, 2000, 0};
// A read constant so long that a read which waited for it cannot pass for one that ended early.
const serial::PortTimeouts kLongReadTimeouts{serial::kNoInterByteTimeout, kLongTimeoutMs, 0, 2000, 0};

// Runs a step on another thread after a delay, as a device or another thread of the program would.
class Later {
 public:
  // The thread starts in the constructor and is joined in the destructor, so leaving the scope
  // waits for the step even when a failed check returns early. Steps capture by reference, so
  // whatever they use must be declared before the Later object and thus outlive it.
  template <class F>
  Later(int delayMs, F step)
      : m_thread([delayMs, step] {
          std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
          step();
        }) {}
  ~Later() { m_thread.join(); }

 private:
  std::thread m_thread;
};

}  // namespace

// Qt Test runs init() and cleanup() around every test function and every data row, so each starts
// with a fresh pseudo-terminal. A test opens a Serial on the link or the slave path, drives the
// master through m_pty, and checks return values, counts and error texts. Steps that must happen
// while the port is blocked run in a Later, and elapsed-time bounds tell a wait that ended early
// from one that ran out.
class TestSerial : public QObject {
  Q_OBJECT
  TestEnvironment m_env;
  PtyPair m_pty;

  // The link lies in the test's own work directory and is created by m_pty.open(), so the path
  // leads to a device only between init() and cleanup(), and not after a hang-up until recreate().
  std::string linkPath() const { return (m_env.workDir() + "/ttyEMU0").toStdString(); }

 private slots:
  void init() { QVERIFY(m_pty.open(linkPath())); }
  void cleanup() { m_pty.close(); }

  void opensByNameAndByPath_data() {
    QTest::addColumn<bool>("byLink");
    QTest::newRow("bare name under /dev") << false;
    QTest::newRow("path through a link") << true;
  }
  void opensByNameAndByPath() {
    QFETCH(bool, byLink);
    std::string name = linkPath();
    if (!byLink) {
      // rfind with position 0 is a prefix test. Dropping those five characters turns "/dev/pts/3"
      // into "pts/3", which the port has to complete again by itself.
      QVERIFY(m_pty.slavePath().rfind("/dev/", 0) == 0);
      name = m_pty.slavePath().substr(5);  // "pts/N"
    }
    serial::Serial port(name, 230400, kRv7Timeouts);
    QVERIFY2(port.isOpen(), port.DescribeError());
    // One bit at 230400 baud lasts 1000000000 / 230400 = 4340 ns, cut to a whole number. A
    // character of ten bits takes about 0.04 ms, which rounds up to 1 ms, so the factor is 1.
    QCOMPARE(port.getByteTime(), 4340u);
    QCOMPARE(std::string(port.DescribeError()), std::string("No error"));

    // Device to program, then program to device, with bytes a text mode would mangle.
    const std::string frame("\xA5\xA5\xA5\xA5\x00\x63\x00\x00\x0d\x0a\x11\x13", 12);
    // The frame is built with an explicit length of 12 because it holds zero bytes that would
    // otherwise end it early. Its last four bytes are CR, LF, XON and XOFF, which a terminal may
    // translate or take as flow control.
    QVERIFY(m_pty.write(frame));
    size_t count = 0;
    QCOMPARE(port.waitForBytes(frame.size(), 1000, &count), 0);
    QCOMPARE(count, frame.size());
    QCOMPARE(port.readString(frame.size()), frame);
    QCOMPARE(port.writeData(reinterpret_cast<const uint8_t *>(frame.data()), frame.size()), frame.size());
    QCOMPARE(m_pty.readExactly(frame.size(), 1000), frame);
  }

  void devicePaths_data() {
    QTest::addColumn<QString>("port");
    QTest::addColumn<QString>("path");
    QTest::newRow("adapter name") << "ttyUSB0" << "/dev/ttyUSB0";
    QTest::newRow("pseudo-terminal name") << "pts/3" << "/dev/pts/3";
    QTest::newRow("absolute path") << "/tmp/emu/ttyEMU0" << "/tmp/emu/ttyEMU0";
  }
  void devicePaths() {
    QFETCH(QString, port);
    QFETCH(QString, path);
    // Only a leading slash marks a path. The slash inside "pts/3" does not, so that name still
    // gets the /dev/ prefix.
    QCOMPARE(QString::fromStdString(serial::Serial::devicePath(port.toStdString())), path);
  }

  void largeWritesAndReadsArriveWhole() {
    serial::Serial port(linkPath(), 230400, kRv7Timeouts);
    QVERIFY(port.isOpen());
    std::string block(3000, '\0');
    // Because 7 is odd, the pattern runs through all 256 byte values before it repeats, so a
    // changed, lost or shifted byte shows up in the comparison.
    for (size_t i = 0; i < block.size(); ++i) block[i] = char(i * 7);
    QCOMPARE(port.writeData(reinterpret_cast<const uint8_t *>(block.data()), block.size()), block.size());
    QCOMPARE(m_pty.readExactly(block.size(), 2000), block);

    // The device sends in pieces; one read collects them until the count is reached.
    Later device(20, [&] {
      m_pty.write(block.substr(0, 1000));
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      m_pty.write(block.substr(1000));
    });
    std::string got;
    // The loop that follows asks only for the bytes still missing, since a read may end at the gap
    // between the pieces: after 1000 of 3000 bytes it asks for 2000. The timer is checked between
    // reads, so a silent read can overrun it by the read constant.
    QElapsedTimer timer;
    timer.start();
    while (got.size() < block.size() && timer.elapsed() < kPromptOnALoadedMachineMs) got += port.readString(block.size() - got.size());
    QCOMPARE(got, block);
  }

  void readTimeouts() {
    // The read constant bounds a read on silence; once bytes flow, a gap of more than a character
    // time ends the read with what arrived, long before the read constant.
    uint8_t buffer[64];
    QElapsedTimer timer;
    {
      // This port lives in its own block so that it is closed before the next one opens the same
      // device, because a second open while the first is held is refused.
      serial::Serial port(linkPath(), 230400, serial::PortTimeouts{serial::kNoInterByteTimeout, 250, 0, 250, 0});
      QVERIFY(port.isOpen());
      timer.start();
      QCOMPARE(port.readData(buffer, sizeof buffer), size_t(0));
      // The lower bound sits 10 ms under the 250 ms read constant to allow for rounding. It proves
      // that the read waited instead of returning at once on an empty queue.
      QVERIFY2(timer.elapsed() >= 240 && timer.elapsed() < kPromptOnALoadedMachineMs,
               qPrintable(QString::number(timer.elapsed())));
    }
    serial::Serial port(linkPath(), 230400, kLongReadTimeouts);
    QVERIFY(port.isOpen());
    Later device(50, [&] { m_pty.write("abc"); });
    timer.restart();
    // The read asks for 64 bytes and returns three, so a short result is normal and callers must
    // check the length they got.
    QCOMPARE(port.readString(sizeof buffer), std::string("abc"));
    QVERIFY2(timer.elapsed() < kPromptOnALoadedMachineMs, qPrintable(QString::number(timer.elapsed())));
  }

  void waitReturnsAtOnceWhenBytesAreQueued() {
    serial::Serial port(linkPath(), 230400, kRv7Timeouts);
    QVERIFY(port.isOpen());
    QVERIFY(m_pty.write(std::string(20, 'x')));
    // Bytes written to the master may take a moment to reach the port, so the check is polled.
    // Without it the wait below could begin on an empty queue and the test would not cover the
    // case it is for.
    QTRY_COMPARE(port.available(), size_t(20));
    size_t count = 0;
    QElapsedTimer timer;
    timer.start();
    QCOMPARE(port.waitForBytes(8, kLongTimeoutMs, &count), 0);
    QVERIFY(timer.elapsed() < kPromptOnALoadedMachineMs);
    // The count reports everything queued, not the eight bytes asked for.
    QCOMPARE(count, size_t(20));
  }

  void waitTimesOutOnSilence() {
    serial::Serial port(linkPath(), 230400, kRv7Timeouts);
    QVERIFY(port.isOpen());
    QVERIFY(m_pty.write("abc"));  // fewer than asked for: still silence as far as the wait goes
    QTRY_COMPARE(port.available(), size_t(3));
    // The odd starting value shows that waitForBytes() writes the count itself, even when it
    // fails.
    size_t count = 99;
    QElapsedTimer timer;
    timer.start();
    QCOMPARE(port.waitForBytes(8, 300, &count), -1);
    QVERIFY2(timer.elapsed() >= 280 && timer.elapsed() < kPromptOnALoadedMachineMs,
             qPrintable(QString::number(timer.elapsed())));
    // A timed-out wait reports zero although three bytes are queued, so the count cannot be used
    // to find a partial reply; available() can.
    QCOMPARE(count, size_t(0));
    QCOMPARE(std::string(port.DescribeError()), std::string("Operation timed out"));
  }

  void trickleOfBytesKeepsTheWaitGoing() {
    // Each wait for new bytes is bounded, not the call: eight bytes 80 ms apart satisfy a wait
    // for eight bytes with a 250 ms time-out.
    serial::Serial port(linkPath(), 230400, kRv7Timeouts);
    QVERIFY(port.isOpen());
    Later device(0, [&] {
      for (int i = 0; i < 8; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(80));
        m_pty.write("t");
      }
    });
    size_t count = 0;
    QElapsedTimer timer;
    timer.start();
    QCOMPARE(port.waitForBytes(8, 250, &count), 0);
    // The eight bytes need at least 8 * 80 = 640 ms, well past the 250 ms time-out. The bound of
    // 500 leaves room for the timer starting after the thread.
    QVERIFY(timer.elapsed() >= 500);
    QCOMPARE(count, size_t(8));
  }

  void waitFailsOnClosedPortAndHangUp_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("port never opened") << "closed";
    QTest::newRow("closed by another thread during the wait") << "close-during";
    QTest::newRow("device hangs up during the wait") << "hangup-during";
    QTest::newRow("device hung up before the wait") << "hangup-before";
  }
  void waitFailsOnClosedPortAndHangUp() {
    QFETCH(QString, how);
    serial::Serial port(linkPath(), 230400, kRv7Timeouts);
    QVERIFY(port.isOpen());
    if (how == "closed") port.close();
    if (how == "hangup-before") m_pty.hangUp();
    // The pointer is declared outside the conditions so that the delayed step is still pending
    // during the wait, and after the port so that its thread is joined before the port is
    // destroyed.
    std::unique_ptr<Later> step;
    if (how == "close-during") step.reset(new Later(100, [&] { port.close(); }));
    if (how == "hangup-during") step.reset(new Later(100, [&] { m_pty.hangUp(); }));
    size_t count = 99;
    QElapsedTimer timer;
    timer.start();
    // A result of -2 means the port is closed or gone, as opposed to -1 for a time-out. The wait
    // must notice this by itself, long before its own time-out.
    QCOMPARE(port.waitForBytes(8, kLongTimeoutMs, &count), -2);
    QVERIFY2(timer.elapsed() < kPromptOnALoadedMachineMs, qPrintable(QString::number(timer.elapsed())));
    QCOMPARE(count, size_t(0));
    const std::string text = port.DescribeError();
    // Both texts are accepted in every row: the first belongs to a closed port, the second to a
    // device that hung up.
    QVERIFY2(text == "Device is not open" || text == "Device disappeared from the system", text.c_str());
  }

  void readStopsWhenTheDeviceDisappears() {
    serial::Serial port(linkPath(), 230400, kLongReadTimeouts);
    QVERIFY(port.isOpen());
    Later unplug(100, [&] { m_pty.hangUp(); });
    uint8_t buffer[64];
    QElapsedTimer timer;
    timer.start();
    QCOMPARE(port.readData(buffer, sizeof buffer), size_t(0));
    // The lower bound shows that the read was really waiting when the hang-up came at 100 ms, and
    // the upper one that the hang-up ended it rather than the long read constant.
    QVERIFY2(timer.elapsed() >= 90 && timer.elapsed() < kPromptOnALoadedMachineMs,
             qPrintable(QString::number(timer.elapsed())));
    QCOMPARE(std::string(port.DescribeError()), std::string("Device disappeared from the system"));
    QCOMPARE(port.writeData(buffer, 4), size_t(0));
  }

  void reopensAfterTheDeviceComesBack() {
    serial::Serial port(linkPath(), 230400, kRv7Timeouts);
    QVERIFY(port.isOpen());
    m_pty.hangUp();
    // A null count is allowed when only the result matters.
    QCOMPARE(port.waitForBytes(1, 1000, nullptr), -2);
    port.close();
    QVERIFY(!port.open());  // the link is gone while the device is away
    QCOMPARE(std::string(port.DescribeError()), std::string("Device is not found"));
    QVERIFY(m_pty.recreate());
    // open() takes no arguments and reuses the name, rate and time-outs given to the constructor,
    // so the same object works again once the link is back.
    QVERIFY(port.open());
    QVERIFY(m_pty.write("back"));
    QCOMPARE(port.waitForBytes(4, 1000, nullptr), 0);
    QCOMPARE(port.readString(4), std::string("back"));
  }

  // A port left open while its device was unplugged and plugged in again: open() starts from the
  // device as it is now instead of trusting the dead descriptor.
  void openAfterAHangUpReachesTheDeviceAgain() {
    serial::Serial port(linkPath(), 230400, kRv7Timeouts);
    QVERIFY(port.isOpen());
    m_pty.hangUp();
    // isOpen() notices the hang-up without a read, a write or a close() before it.
    QVERIFY(!port.isOpen());
    QVERIFY(m_pty.recreate());
    QVERIFY(port.open());
    QVERIFY(port.isOpen());
    QVERIFY(m_pty.write("again"));
    QCOMPARE(port.waitForBytes(5, 1000, nullptr), 0);
    QCOMPARE(port.readString(5), std::string("again"));
    QCOMPARE(port.writeData(reinterpret_cast<const uint8_t *>("ok"), 2), size_t(2));
    QCOMPARE(m_pty.readExactly(2, 1000), std::string("ok"));
  }

  void flushDropsQueuedInput() {
    serial::Serial port(linkPath(), 230400, kRv7Timeouts);
    QVERIFY(port.isOpen());
    QVERIFY(m_pty.write("stale reply"));
    // All 11 bytes must be queued before the flush; any that arrived later would survive it and
    // spoil the comparison with "new".
    QTRY_COMPARE(port.available(), size_t(11));
    port.flush();
    QCOMPARE(port.available(), size_t(0));
    QVERIFY(m_pty.write("new"));
    QCOMPARE(port.waitForBytes(3, 1000, nullptr), 0);
    QCOMPARE(port.readString(16), std::string("new"));
  }

  void nullAndEmptyWritesSendNothing() {
    serial::Serial port(linkPath(), 230400, kRv7Timeouts);
    QVERIFY(port.isOpen());
    const uint8_t byte = 0x55;
    QCOMPARE(port.writeData(nullptr, 4), size_t(0));
    QCOMPARE(port.writeData(&byte, 0), size_t(0));
    // Reading the master side checks that nothing reached the device, which the zero return values
    // alone would not prove.
    QCOMPARE(m_pty.read(16, 100), std::string());
  }

  void dtrRefusedByAPseudoTerminalLeavesNoError() {
    serial::Serial port(linkPath(), 230400, kRv7Timeouts);
    QVERIFY(port.isOpen());
    // A pseudo-terminal has no modem control lines, so the request fails. The refusal shows only
    // in the return value and leaves the port open and usable, whereas on a closed port the same
    // call does set an error.
    QVERIFY(!port.setDTR(false));
    QVERIFY(port.isOpen());
    QCOMPARE(std::string(port.DescribeError()), std::string("No error"));
    QVERIFY(m_pty.write("ok"));
    QCOMPARE(port.waitForBytes(2, 1000, nullptr), 0);
    port.close();
    QVERIFY(!port.setDTR(true));
    QCOMPARE(std::string(port.DescribeError()), std::string("Device is not open"));
  }

  void byteTimes_data() {
    // The rates and expected times carry a u suffix because Qt Test requires each value in a row
    // to have exactly its column's type.
    QTest::addColumn<uint32_t>("baud");
    QTest::addColumn<int>("bytesize");
    QTest::addColumn<int>("parity");
    QTest::addColumn<int>("stopbits");
    QTest::addColumn<uint32_t>("ns");
    // The bit time multiplied by the character time in whole milliseconds, rounded up.
    QTest::newRow("230400 8N1") << 230400u << 8 << 0 << 1 << 4340u;
    QTest::newRow("115200 8N1") << 115200u << 8 << 0 << 1 << 8680u;
    // The bit time is 104166 ns and ten bits take 1.04 ms, which rounds up to 2, giving 208332.
    QTest::newRow("9600 8N1 (two whole ms per character)") << 9600u << 8 << 0 << 1 << 208332u;
    // Start, seven data, one parity and two stop bits make 11 bits of 833333 ns, or 9.17 ms.
    // Rounded up to 10, that gives 8333330.
    QTest::newRow("1200 7E2 (ten ms)") << 1200u << 7 << 2 << 2 << 8333330u;
    QTest::newRow("odd byte size counts as 8") << 115200u << 9 << 0 << 1 << 8680u;
    // Zero has to be handled before the division that yields the bit time.
    QTest::newRow("baud 0") << 0u << 8 << 0 << 1 << 0u;
  }
  void byteTimes() {
    QFETCH(uint32_t, baud);
    QFETCH(int, bytesize);
    QFETCH(int, parity);
    QFETCH(int, stopbits);
    QFETCH(uint32_t, ns);
    QCOMPARE(serial::Serial::byteTimeNs(baud, serial::bytesize_t(bytesize), serial::parity_t(parity),
                                        serial::stopbits_t(stopbits)),
             ns);
  }

  void nonStandardRateAndFramingOpen() {
    // 256000 has no B-constant on Linux and goes through termios2.
    serial::Serial port(linkPath(), 256000, kRv7Timeouts, serial::sevenbits, serial::parity_even,
                        serial::stopbits_two, serial::flowcontrol_software);
    QVERIFY2(port.isOpen(), port.DescribeError());
    // The bit time is 1000000000 / 256000 = 3906 ns. Eleven bits stay under a millisecond, so the
    // factor is 1.
    QCOMPARE(port.getByteTime(), 3906u);
  }

  void openFailures_data() {
    QTest::addColumn<QString>("what");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("text");
    QTest::newRow("missing port") << "missing" << 1 << "Device is not found";
    QTest::newRow("port already open") << "busy" << 3 << "Device is already open";
    QTest::newRow("not a terminal") << "file" << 10 << "unsupported operation";
    QTest::newRow("empty name") << "empty" << 1 << "Device is not found";
    QTest::newRow("baud rate 0") << "baud0" << 10 << "unsupported operation";
  }
  void openFailures() {
    QFETCH(QString, what);
    QFETCH(int, code);
    QFETCH(QString, text);
    // The holder is on the heap so that the test can release the port partway through; it stays
    // null in every row but "busy".
    std::unique_ptr<serial::Serial> holder;
    std::string name = linkPath();
    uint32_t baud = 230400;
    if (what == "missing") name = "ttyNoSuchPort9";
    if (what == "busy") {
      holder.reset(new serial::Serial(name, baud, kRv7Timeouts));
      QVERIFY(holder->isOpen());
    }
    if (what == "file") {
      // Opening the file for writing creates it, and it is closed at the end of this block. The
      // path then exists but refuses terminal settings, which is a different failure from a
      // missing device.
      name = (m_env.workDir() + "/plain.txt").toStdString();
      QFile file(QString::fromStdString(name));
      QVERIFY(file.open(QIODevice::WriteOnly));
    }
    if (what == "empty") name.clear();
    if (what == "baud0") baud = 0;

    serial::Serial port(name, baud, kRv7Timeouts);
    QVERIFY(!port.isOpen());
    // The constructor reports failure through isOpen() only. Calling open() again checks that a
    // retry fails the same way and sets errno afresh for the next check.
    QVERIFY(!port.open());
    // Given -1, errorCode() translates the current errno, so this line must directly follow the
    // failed open; another system call in between could overwrite the value.
    QCOMPARE(serial::Serial::errorCode(-1), code);
    QCOMPARE(QString(port.DescribeError()), text);
    QCOMPARE(port.waitForBytes(1, 100, nullptr), -2);
    uint8_t buffer[4];
    QCOMPARE(port.readData(buffer, 4), size_t(0));
    if (holder) {
      // The holder is untouched and the port opens once it is free.
      QVERIFY(m_pty.write("x"));
      // The byte reaches the holder, so the refused second open neither closed its descriptor nor
      // took its input.
      QCOMPARE(holder->waitForBytes(1, 1000, nullptr), 0);
      holder.reset();
      QVERIFY(port.open());
    }
  }

  void anotherProgramCannotOpenThePortWhileItIsOpen() {
    // Another program, unprivileged (privilege passes the kernel's exclusive-use check by design):
    // the errno its open of the device ends with.
    const std::string path = m_pty.slavePath();
    // Everyone gets read and write permission so that the unprivileged child is not turned away
    // with EACCES, which would hide the EBUSY this test looks for.
    QCOMPARE(::chmod(path.c_str(), 0666), 0);
    auto otherProgramOpens = [&path]() -> int {
      const pid_t child = ::fork();
      if (child == 0) {
        // Root gives up its privilege first. Exit code 200 lies outside the 0 to 127 that the open
        // result can take, so a failed setuid cannot pass for an errno.
        if (::getuid() == 0 && ::setuid(65534) != 0) ::_exit(200);
        // O_NOCTTY keeps the terminal from becoming the child's controlling terminal. The child
        // leaves through _exit on every path, so it never runs the parent's destructors or the
        // rest of the tests.
        const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        ::_exit(fd >= 0 ? 0 : (errno & 0x7F));
      }
      int status = 0;
      ::waitpid(child, &status, 0);
      // A child ended by a signal has no exit code and yields -1, which matches neither expected
      // result.
      return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    {
      serial::Serial port(linkPath(), 230400, kRv7Timeouts);
      QVERIFY(port.isOpen());
      QCOMPARE(otherProgramOpens(), EBUSY);
    }
    // The port was closed at the end of the block, so the same open now succeeds; this also shows
    // that the earlier refusal did not come from permissions.
    QCOMPARE(otherProgramOpens(), 0);
  }

  void errorCodesFromSystemErrors_data() {
    QTest::addColumn<int>("systemError");
    QTest::addColumn<int>("code");
    QTest::newRow("none") << 0 << 0;
    // EAGAIN only says that nothing is ready yet on a non-blocking descriptor, so it maps to 0
    // like no error at all.
    QTest::newRow("pending") << EAGAIN << 0;
    QTest::newRow("no such file") << ENOENT << 1;
    QTest::newRow("no such device or address") << ENXIO << 1;
    QTest::newRow("access denied") << EACCES << 2;
    QTest::newRow("busy") << EBUSY << 3;
    QTest::newRow("i/o error after unplug") << EIO << 9;
    QTest::newRow("device removed") << ENODEV << 9;
    QTest::newRow("not a terminal") << ENOTTY << 10;
    QTest::newRow("invalid argument") << EINVAL << 10;
    QTest::newRow("timed out") << ETIMEDOUT << 12;
    // EMLINK stands for any errno without a code of its own; those all share 11.
    QTest::newRow("anything else") << EMLINK << 11;
  }
  void errorCodesFromSystemErrors() {
    QFETCH(int, systemError);
    QFETCH(int, code);
    QCOMPARE(serial::Serial::errorCode(systemError), code);
    // The second check covers the -1 form, which reads errno, so errno is set immediately before
    // the call.
    errno = systemError;
    QCOMPARE(serial::Serial::errorCode(-1), code);
  }
};

// This main creates a QCoreApplication, so the tests run without a display. The moc output is
// included below it because the Q_OBJECT class is defined in a source file rather than a header.
QTEST_GUILESS_MAIN(TestSerial)
#include "test_serial.moc"
