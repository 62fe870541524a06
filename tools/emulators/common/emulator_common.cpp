/*
 * Gives device emulators a pseudo terminal to stand in for a serial port, a command line parser, a
 * timed main loop and switches for simulated faults. Options are registered first; parse() then
 * runs their setters, and periodic options write their timing into actions that runUntilSignal()
 * fires once their second comes round. Those actions typically call FaultSwitches, whose state
 * sits behind one mutex. Methods ending in Locked take no lock themselves, so the caller must
 * already hold it.
 */
#include "emulator_common.h"

#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace emucommon {

namespace {
// Rates without a case of their own, 230400 included, give B230400.
speed_t speedFor(uint32_t baud) {
  switch (baud) {
    case 9600: return B9600;
    case 19200: return B19200;
    case 38400: return B38400;
    case 57600: return B57600;
    case 115200: return B115200;
    case 460800: return B460800;
    case 921600: return B921600;
    default: return B230400;
  }
}
}  // namespace

PtyTerminal::~PtyTerminal() { close(); }

// Any terminal still open is closed first, so a repeated call replaces it. False means that
// nothing stays open, whether the terminal or its link failed.
bool PtyTerminal::open(const std::string &linkPath, uint32_t baudRate) {
  close();
  m_linkPath = linkPath;
  int master = -1, slave = -1;
  char name[256] = {};
  if (::openpty(&master, &slave, name, nullptr, nullptr) != 0) return false;
  termios tio{};
  if (::tcgetattr(slave, &tio) == 0) {
    ::cfmakeraw(&tio);
    // CSIZE is a mask over the size bits, so it has to be cleared before CS8 is set. The result is
    // 8 data bits, no parity, one stop bit and no hardware flow control; CLOCAL ignores the modem
    // lines.
    tio.c_cflag &= ~tcflag_t(CSTOPB | PARENB | CSIZE | CRTSCTS);
    tio.c_cflag |= CS8 | CLOCAL | CREAD;
    ::cfsetispeed(&tio, speedFor(baudRate));
    ::cfsetospeed(&tio, speedFor(baudRate));
    ::tcsetattr(slave, TCSANOW, &tio);
  }
  ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
  // openpty's descriptors would pass to every program a test starts (the program under test,
  // xdotool): a copy of the master there keeps the terminal alive past our hang-up, so the
  // driver never sees it.
  ::fcntl(master, F_SETFD, FD_CLOEXEC);
  ::fcntl(slave, F_SETFD, FD_CLOEXEC);
  // From here on close() owns both descriptors. The slave is held open because on Linux reads on
  // the master fail with EIO once no slave is open, which would otherwise happen whenever a client
  // closes the port.
  m_master = master;
  m_slaveKeepAlive = slave;
  m_slavePath = name;
  if (!m_linkPath.empty()) {
    // The link is built under a temporary name and renamed over the old one, since symlink()
    // refuses an existing name. The rename is atomic, so a client opening the path finds the old
    // terminal or the new one, never a gap.
    const std::string temp = m_linkPath + ".new";
    ::unlink(temp.c_str());
    if (::symlink(m_slavePath.c_str(), temp.c_str()) != 0 || ::rename(temp.c_str(), m_linkPath.c_str()) != 0) {
      close();
      return false;
    }
  }
  return true;
}

// The link stays in the file system, dangling, until unlink() or the next open(). The descriptors
// become -1, so a second close() does nothing.
void PtyTerminal::close() {
  if (m_slaveKeepAlive >= 0) ::close(m_slaveKeepAlive);
  if (m_master >= 0) ::close(m_master);
  m_slaveKeepAlive = m_master = -1;
}

void PtyTerminal::unlink() {
  if (!m_linkPath.empty()) ::unlink(m_linkPath.c_str());
}

// Reads "N:MS": "5:200" means 200 ms every 5 seconds, while "0:200" and "5:-1" are refused.
bool parsePeriodic(const char *text, Periodic &out) {
  if (std::sscanf(text, "%d:%d", &out.everyS, &out.ms) != 2) return false;
  return out.everyS > 0 && out.ms >= 0;
}

void CommandLine::flag(const std::string &name, std::function<void()> set, Help help) {
  m_options.push_back({name, false,
                       [set = std::move(set)](const std::string &) {
                         set();
                         return true;
                       },
                       std::move(help)});
}

void CommandLine::text(const std::string &name, std::function<bool(const std::string &)> set, Help help) {
  m_options.push_back({name, true, std::move(set), std::move(help)});
}

void CommandLine::text(const std::string &name, std::string &out, Help help) {
  text(
      name,
      [&out](const std::string &value) {
        out = value;
        return true;
      },
      std::move(help));
}

void CommandLine::integer(const std::string &name, std::function<bool(int)> set, Help help) {
  text(
      name, [set = std::move(set)](const std::string &value) { return set(std::atoi(value.c_str())); },
      std::move(help));
}

// The value is stored before it is checked, so a refused one still ends up in out; parse() stops
// there. The variable must outlive the parsing.
void CommandLine::integer(const std::string &name, int &out, int minimum, Help help) {
  integer(
      name,
      [&out, minimum](int value) {
        out = value;
        return value >= minimum;
      },
      std::move(help));
}

void CommandLine::hexByte(const std::string &name, std::function<void(uint8_t)> set, Help help) {
  text(
      name,
      [set = std::move(set)](const std::string &value) {
        set(uint8_t(std::strtol(value.c_str(), nullptr, 16)));
        return true;
      },
      std::move(help));
}

// The setter remembers an index, not a pointer, because later registrations can reallocate
// m_actions. It also captures this, so the object must stay where it is once options are
// registered. Until the option is given, the interval is 0 and the action is never due.
void CommandLine::every(const std::string &name, std::function<void()> fire, int minimum, Help help) {
  const size_t index = m_actions.size();
  m_actions.push_back({0, 0, [fire = std::move(fire)](int) { fire(); }});
  help.value = "N";
  help.text += (help.text.empty() ? "" : ", ") + std::string("once every N seconds");
  integer(
      name,
      [this, index, minimum](int n) {
        m_actions[index].everyS = n;
        return n >= minimum;
      },
      std::move(help));
}

void CommandLine::everyFor(const std::string &name, std::function<void(int ms)> fire, Help help) {
  const size_t index = m_actions.size();
  m_actions.push_back({0, 0, std::move(fire)});
  help.value = "N:MS";
  help.text += (help.text.empty() ? "" : " ") + std::string("for MS milliseconds, once every N seconds");
  text(
      name,
      [this, index](const std::string &value) {
        Periodic periodic;
        const bool ok = parsePeriodic(value.c_str(), periodic);
        m_actions[index].everyS = periodic.everyS;
        m_actions[index].ms = periodic.ms;
        return ok;
      },
      std::move(help));
}

// Setters run in the order of the arguments, so those before a bad one have already taken effect
// when this returns false. The complete callback comes last, for conditions that span several
// options.
bool CommandLine::parse(int argc, char **argv, const std::function<bool()> &complete) const {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help") {
      std::fputs(helpText().c_str(), stdout);
      m_helpShown = true;
      return false;
    }
    const Option *option = nullptr;
    for (const Option &candidate : m_options)
      if (candidate.name == arg) {
        option = &candidate;
        break;
      }
    bool ok = false;
    // An unknown argument goes to m_otherwise if there is one. An option that needs a value takes
    // the next argument whatever it looks like, and as the last argument it is refused.
    if (!option)
      ok = m_otherwise && m_otherwise(arg);
    else if (!option->takesValue)
      ok = option->set(std::string());
    else if (i + 1 < argc)
      ok = option->set(argv[++i]);
    if (!ok) {
      printUsage();
      return false;
    }
  }
  if (complete && !complete()) {
    printUsage();
    return false;
  }
  return true;
}

// parse() returns false for --help as well as for errors; this tells the two apart for the exit
// status.
int CommandLine::refusalExitCode() const { return m_helpShown ? 0 : kUsageExitCode; }

std::string CommandLine::helpText() const {
  // The rows point at the stored Help objects, which is why both loops below iterate by reference.
  std::vector<std::pair<std::string, const Help *>> rows;
  for (const Option &option : m_options)
    rows.emplace_back(option.name + (option.help.value.empty() ? "" : " " + option.help.value), &option.help);
  for (const auto &taken : m_otherwiseHelp)
    rows.emplace_back(taken.first + (taken.second.value.empty() ? "" : " " + taken.second.value), &taken.second);
  size_t width = 0;
  for (const auto &row : rows) width = std::max(width, row.first.size());
  std::string text = m_synopsis + "options:\n";
  for (const auto &row : rows)
    text += "  " + row.first + std::string(width - row.first.size() + 2, ' ') + row.second->text + "\n";
  // The 6 is the length of "--help". With a widest name of 20 it gets 16 spaces, which puts its
  // text in the same column as the rows above.
  text += "  --help" + std::string(width > 6 ? width - 6 + 2 : 2, ' ') + "this text\n";
  if (!m_notes.empty()) text += m_notes;
  return text;
}

void CommandLine::printUsage() const {
  std::fputs(m_synopsis.c_str(), stderr);
  std::fputs("(--help says what each option does)\n", stderr);
}

namespace {
// A signal handler may portably write only a lock-free atomic or this type. The flag is never
// cleared, so after a signal a further run ends without a tick.
volatile std::sig_atomic_t g_stop = 0;
void onSignal(int) { g_stop = 1; }
}  // namespace

// Seconds are counted from 1, so an action with everyS 3 first fires after the third second, then
// after the sixth. The time actions take is added to the second. The start line is flushed because
// a piped stdout is buffered, and a waiting parent would not see it.
void runUntilSignal(const std::string &startLine, int seconds, const std::vector<PeriodicAction> &actions) {
  std::signal(SIGINT, onSignal);
  std::signal(SIGTERM, onSignal);
  std::printf("%s\n", startLine.c_str());
  std::fflush(stdout);
  for (int second = 1; !g_stop && (seconds == 0 || second <= seconds); ++second) {
    // Ticks of 100 ms, so that a signal ends the run at once rather than at the second's end.
    for (int tick = 0; tick < 10 && !g_stop; ++tick) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    for (const PeriodicAction &action : actions)
      if (action.everyS > 0 && second % action.everyS == 0) action.run(action.ms);
  }
}

// The steady clock keeps deadlines unaffected by changes to the system time.
int64_t nowUs() {
  return std::chrono::duration_cast<std::chrono::microseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Each call replaces the previous deadline, so 0 ends a silence early. Widening to 64 bits comes
// before the multiplication: 3,000,000 ms is 3,000,000,000 us, too much for a 32-bit int.
void FaultSwitches::silenceFor(int ms) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_silentUntilUs = nowUs() + int64_t(std::max(ms, 0)) * 1000;
}

// A negative time means away until reappear() is called.
void FaultSwitches::hangUpFor(int ms) {
  std::lock_guard<std::mutex> lock(m_mutex);
  goAwayLocked();
  m_away = true;
  m_backAtUs = ms < 0 ? -1 : nowUs() + int64_t(ms) * 1000;
}

// Only makes the return due; the next awayLocked() carries it out. Until then present() still says
// false.
void FaultSwitches::reappear() {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (m_away) m_backAtUs = nowUs();
}

bool FaultSwitches::present() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return !m_away;
}

void FaultSwitches::setReplyFault(uint8_t command, ReplyFault fault) {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (fault == ReplyFault::None)
    m_replyFaults.erase(command);
  else
    m_replyFaults[command] = fault;
}

// The delay is kept apart from the fault, and a later setReplyFault() leaves it in place.
void FaultSwitches::setLateReply(uint8_t command, int delayMs) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_replyFaults[command] = ReplyFault::Late;
  m_lateReplyMs[command] = std::max(delayMs, 0);
}

// This query also performs the return: once the time is due it calls comeBackLocked(), and if that
// fails the device stays away and the next call tries again.
bool FaultSwitches::awayLocked() {
  if (!m_away) return false;
  if (m_backAtUs < 0 || nowUs() < m_backAtUs || !comeBackLocked()) return true;
  m_away = false;
  m_backAtUs = -1;
  return false;
}

bool FaultSwitches::silentLocked() const { return nowUs() < m_silentUntilUs; }

ReplyFault FaultSwitches::replyFaultLocked(uint8_t command) const {
  const auto found = m_replyFaults.find(command);
  return found == m_replyFaults.end() ? ReplyFault::None : found->second;
}

int FaultSwitches::lateReplyMsLocked(uint8_t command) const {
  const auto found = m_lateReplyMs.find(command);
  return found == m_lateReplyMs.end() ? 0 : found->second;
}

// Reply faults survive this, and comeBackLocked() is not called.
void FaultSwitches::clearOutagesLocked() {
  m_silentUntilUs = 0;
  m_away = false;
  m_backAtUs = -1;
}

// The setters keep references to seconds and the emulator, so both must outlive the command line
// and its actions.
void addRunOptions(CommandLine &commandLine, int &seconds, FaultSwitches &emulator, int minimumSeconds,
                   const std::string &hangUp) {
  commandLine.integer("--seconds", seconds, minimumSeconds, {"S", "stop after S seconds (0: run until interrupted)"});
  commandLine.everyFor("--silence-every", [&emulator](int ms) { emulator.silenceFor(ms); }, {"", "no scan data"});
  commandLine.everyFor("--hangup-every", [&emulator](int ms) { emulator.hangUpFor(ms); }, {"", hangUp});
}

void addMuteOption(CommandLine &commandLine, FaultSwitches &emulator, const std::string &example) {
  commandLine.hexByte(
      "--mute", [&emulator](uint8_t command) { emulator.setReplyFault(command, ReplyFault::Muted); },
      {"CMD", "take the command byte CMD (hexadecimal, as " + example +
                  ") but neither carry it out nor answer it; may be given again"});
}

}  // namespace emucommon
