#pragma once
// What the device emulators share: the pseudo-terminal they serve, with its slave published
// under a stable link, and their programs' command line and run. Independent of src/sdk.

#include <climits>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace emucommon {

// How a device's answer to one command is spoiled, in the same words for every emulator. An
// emulator's answers carry the faults their framing has room for (its header lists them); under
// any other fault the command is answered as usual.
enum class ReplyFault {
  None,
  Muted,        // the command is swallowed: neither carried out nor answered
  Lost,         // carried out, but its answer is lost on the way
  Late,         // carried out and answered, the answer some time later (FaultSwitches::setLateReply)
  WrongCode,    // the answer carries another command or type byte
  WrongLength,  // the length field says one byte more, and a zero byte follows the data
  Overlong,     // the length field announces more than the answer carries
  BadCheck,     // the answer's closing check (its checksum or end byte) is wrong
  StraySync,    // a lone sync byte right before the answer
  Garbage,      // bytes that begin no answer right before it
};

// The faults every emulator can be switched to: a command's answer spoiled, its scan stream
// silent for a while, and the device away (hung up) for a while or until it is told to come
// back. An emulator derives from it and guards all its state, these switches included, with
// m_mutex; its worker asks awayLocked() and silentLocked() on every turn.
class FaultSwitches {
 public:
  virtual ~FaultSwitches() = default;
  FaultSwitches(const FaultSwitches &) = delete;
  FaultSwitches &operator=(const FaultSwitches &) = delete;

  // No scan data for ms (0: the stream resumes now).
  void silenceFor(int ms);
  // Goes away now, as an unplugged device does (its port closes), and comes back after ms, not
  // scanning; a negative ms keeps it away until reappear().
  void hangUpFor(int ms);
  void reappear();
  // False from hangUpFor() until the device's port is there again.
  bool present() const;
  void setReplyFault(uint8_t command, ReplyFault fault);
  // The command is answered delayMs after it arrived (ReplyFault::Late).
  void setLateReply(uint8_t command, int delayMs);

 protected:
  FaultSwitches() = default;

  // The device leaves: its port closes. Called under m_mutex by hangUpFor().
  virtual void goAwayLocked() = 0;
  // The device is back: its port opens again. False keeps it away until the next turn.
  virtual bool comeBackLocked() = 0;

  // --- Under m_mutex ---
  // Brings the device back when it is due; true while it is away.
  bool awayLocked();
  bool silentLocked() const;
  ReplyFault replyFaultLocked(uint8_t command) const;
  int lateReplyMsLocked(uint8_t command) const;
  // A fresh start: present, not silent.
  void clearOutagesLocked();

  mutable std::mutex m_mutex;

 private:
  std::map<uint8_t, ReplyFault> m_replyFaults;
  std::map<uint8_t, int> m_lateReplyMs;
  int64_t m_silentUntilUs = 0;
  bool m_away = false;
  int64_t m_backAtUs = -1;  // while away: when to come back; -1 until reappear()
};

// The master side of a pseudo-terminal in raw 8N1 mode. open() publishes the slave under the
// link (when one is given), re-pointed in one step, so that a driver that opens the link never
// finds it missing while the terminal is re-created (unplug and re-plug).
class PtyTerminal {
 public:
  PtyTerminal() = default;
  ~PtyTerminal();
  PtyTerminal(const PtyTerminal &) = delete;
  PtyTerminal &operator=(const PtyTerminal &) = delete;

  // A new terminal (the previous one closed first); false when it or the link cannot be made.
  bool open(const std::string &linkPath, uint32_t baudRate);
  // Closes the terminal: the driver's side sees a hang-up. The link stays, dangling.
  void close();
  // Removes the link.
  void unlink();
  // Unplugged: the terminal closes and its link goes, as the node of a removed USB adapter does.
  // A dangling link is not enough: the system hands the slave's number to the next terminal
  // that is opened, and a driver would open that one.
  void unplug() {
    close();
    unlink();
  }
  bool isOpen() const { return m_master >= 0; }
  int masterFd() const { return m_master; }
  const std::string &slavePath() const { return m_slavePath; }

 private:
  int m_master = -1;
  // Our own slave descriptor keeps the terminal alive while the driver has it closed; without
  // it the master reads EIO between two opens.
  int m_slaveKeepAlive = -1;
  std::string m_slavePath;
  std::string m_linkPath;
};

// A fault that fires every 'everyS' seconds for 'ms' milliseconds, written "N:MS".
struct Periodic {
  int everyS = 0;
  int ms = 0;
};
bool parsePeriodic(const char *text, Periodic &out);

// What an emulator program exits with when its command line is refused (after the usage).
constexpr int kUsageExitCode = 2;

// An action that a program runs once every 'everyS' seconds (never when everyS is 0 or less),
// given 'ms' for a fault that lasts (0 for one that does not).
struct PeriodicAction {
  int everyS = 0;
  int ms = 0;
  std::function<void(int ms)> run;
};

// What --help says of one option: the name of its value ("HZ", empty for a switch) and what it
// does. The periodic faults' units are said by the table itself (see every()).
struct Help {
  std::string value;
  std::string text;
};

// An emulator program's command line: "--name" switches and "--name VALUE" options, each with
// what it sets. The first argument that no option takes, an option without its value, or a value
// that the option refuses ends parse() with the usage on standard error; "--help" ends it with
// the synopsis, every option's line and the notes on standard output.
class CommandLine {
 public:
  explicit CommandLine(std::string synopsis) : m_synopsis(std::move(synopsis)) {}
  // The options' setters point into the object.
  CommandLine(const CommandLine &) = delete;
  CommandLine &operator=(const CommandLine &) = delete;

  void flag(const std::string &name, std::function<void()> set, Help help = {});
  // 'set' returns false when it refuses the value.
  void text(const std::string &name, std::function<bool(const std::string &)> set, Help help = {});
  void text(const std::string &name, std::string &out, Help help = {});
  // A decimal number, read as atoi reads it (what is not a number reads as 0); 'set' returns
  // false when it refuses the number.
  void integer(const std::string &name, std::function<bool(int)> set, Help help = {});
  void integer(const std::string &name, int &out, int minimum = INT_MIN, Help help = {});
  // A byte in hexadecimal ("0x63" or "63"), each time the option is given.
  void hexByte(const std::string &name, std::function<void(uint8_t)> set, Help help = {});
  // "--name N": 'fire' runs once every N seconds of runUntilSignal (never for N of 0 or less);
  // N below 'minimum' is refused. The help says what fires; "once every N seconds" is added.
  void every(const std::string &name, std::function<void()> fire, int minimum = INT_MIN, Help help = {});
  // "--name N:MS" (see Periodic): 'fire' runs with MS once every N seconds. The help says what
  // lasts; "for MS milliseconds, once every N seconds" is added.
  void everyFor(const std::string &name, std::function<void(int ms)> fire, Help help = {});
  // Takes each argument that no option names; false refuses it. 'help' lists what it takes.
  void otherwise(std::function<bool(const std::string &)> take, std::vector<std::pair<std::string, Help>> help = {}) {
    m_otherwise = std::move(take);
    m_otherwiseHelp = std::move(help);
  }
  // Text that --help prints after the options (the command lines that match shipped models).
  void notes(std::string text) { m_notes = std::move(text); }

  // False at the first argument refused (the usage printed), when 'complete' finds the whole
  // line short of what the program needs, or after --help.
  bool parse(int argc, char **argv, const std::function<bool()> &complete = {}) const;
  // What the program exits with after parse() returned false: 0 after --help.
  int refusalExitCode() const;
  // The synopsis, every option with its value and what it does, and the notes.
  std::string helpText() const;
  // What every() and everyFor() asked for, in the order they were called.
  const std::vector<PeriodicAction> &actions() const { return m_actions; }

 private:
  struct Option {
    std::string name;
    bool takesValue;
    std::function<bool(const std::string &)> set;
    Help help;
  };
  void printUsage() const;

  std::string m_synopsis;
  std::string m_notes;
  std::vector<Option> m_options;
  std::vector<PeriodicAction> m_actions;
  std::function<bool(const std::string &)> m_otherwise;
  std::vector<std::pair<std::string, Help>> m_otherwiseHelp;
  mutable bool m_helpShown = false;
};

// The run of an emulator program once its device serves: from here on SIGINT and SIGTERM end it;
// the start line goes to standard output (scripts and tests wait for it); then whole seconds pass
// until a signal or 'seconds' of them (0: no limit; below 0: none at all). After each second the
// actions due in it run in their order. The caller stops its device afterwards.
void runUntilSignal(const std::string &startLine, int seconds, const std::vector<PeriodicAction> &actions);

// What every emulator program takes: --seconds (its run's length, refused below
// 'minimumSeconds') and the outages it repeats, --silence-every and --hangup-every. 'hangUp' says
// what a hang-up does.
void addRunOptions(CommandLine &commandLine, int &seconds, FaultSwitches &emulator, int minimumSeconds = INT_MIN,
                   const std::string &hangUp = "the device goes away");
// --mute CMD, for a device that takes command bytes: 'example' is one of its commands.
void addMuteOption(CommandLine &commandLine, FaultSwitches &emulator, const std::string &example);

// Monotonic microseconds.
int64_t nowUs();

}  // namespace emucommon
