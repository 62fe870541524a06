/*
 * Plays the device's side of a network lidar: it answers configuration lines over TCP and sends
 * scan frames over UDP, both from one loopback address. start() binds the sockets, fills the key
 * table and launches a worker, whose loop sends due answers and frames, sleeps in poll() and then
 * reads connections. Received lines change the same keys that set the frame pace, so a write takes
 * effect on the stream without a restart. Subclasses supply the frame content, destination and
 * streaming state through hooks. One mutex guards this state; the worker releases it while it
 * sleeps, and stop() must join the worker before taking it.
 */
#include "net_device.h"

#include "emulator_common.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace netemu {

namespace {

constexpr double kPi = 3.14159265358979323846;
// Connections that send this much without a line end are dropped: no device buffers more.
constexpr size_t kMaxLineBytes = 512;

sockaddr_in ipv4(const std::string &address, uint16_t port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  ::inet_pton(AF_INET, address.c_str(), &a.sin_addr);
  return a;
}

// Adds the flag to those already set. The worker accepts and reads with the mutex held, so a
// socket that blocked there would stall the public operations too.
void setNonblocking(int fd) { ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK); }

// Loopback addresses are handed out from a point that depends on the process, so that the
// emulators of tests running side by side rarely try the same address first.
std::atomic<unsigned> g_nextHost{0};

// 127.0.0.2 to 127.0.0.199; the addresses above are left to tests that need one where nothing
// listens.
constexpr unsigned kFirstHost = 2;
constexpr unsigned kHosts = 198;

std::string candidateAddress(unsigned i) { return "127.0.0." + std::to_string(kFirstHost + i % kHosts); }

// Binds a socket of 'type' to a free loopback address (or to 'wanted' when given) and 'port'.
int bindLoopback(int type, const std::string &wanted, uint16_t port, std::string &bound,
                 const std::string &avoid = std::string()) {
  const unsigned first = g_nextHost.fetch_add(1) + unsigned(::getpid()) * 7u;
  // A wanted address gets a single try; there is no falling back to another one.
  const int tries = wanted.empty() ? int(kHosts) : 1;
  for (int i = 0; i < tries; ++i) {
    const std::string address = wanted.empty() ? candidateAddress(first + unsigned(i)) : wanted;
    if (address == avoid) continue;
    const int fd = ::socket(AF_INET, type | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    // Lets the listener take its old port again while closed connections still linger in the
    // system, as happens when the device comes back after a hang-up.
    if (type == SOCK_STREAM) {
      const int on = 1;
      ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    }
    const sockaddr_in a = ipv4(address, port);
    // Two processes can both bind a TCP address and still collide in listen(), so an address
    // counts as free only when both calls succeed. Otherwise the socket is closed and the next
    // candidate tried.
    if (::bind(fd, reinterpret_cast<const sockaddr *>(&a), sizeof a) == 0 &&
        (type != SOCK_STREAM || ::listen(fd, 8) == 0)) {
      bound = address;
      setNonblocking(fd);
      return fd;
    }
    ::close(fd);
  }
  return -1;
}

// The whole text must be a decimal integer: "600" and "-5" pass, "10.5", "12 " and the empty
// string do not.
bool isNumber(const std::string &text) {
  if (text.empty()) return false;
  char *end = nullptr;
  std::strtol(text.c_str(), &end, 10);
  return end && *end == '\0';
}

}  // namespace

// Takes the distance along the ray to each wall it faces and keeps the nearest. At 0 degrees that
// is 5000 mm. At 45 degrees the right wall is 7071 mm away and the upper one 3536 mm, so 3536 is
// returned.
double sceneRangeMm(double angleDeg) {
  // fmod keeps the sign of its argument, so -90 stays -90 until a turn is added and it becomes
  // 270.
  double a = std::fmod(angleDeg, 360.0);
  if (a < 0) a += 360.0;
  if (a >= 200.0 && a <= 210.0) return 0.0;
  const double c = std::cos(a * kPi / 180.0);
  const double s = std::sin(a * kPi / 180.0);
  double t = 1e12;
  // The small threshold leaves out walls the ray runs parallel to, where the division would blow
  // up, and the sign leaves out walls behind it.
  if (c > 1e-9) t = std::min(t, 5000.0 / c);
  if (c < -1e-9) t = std::min(t, -3000.0 / c);
  if (s > 1e-9) t = std::min(t, 2500.0 / s);
  if (s < -1e-9) t = std::min(t, -3500.0 / s);
  if (s > 1e-9) {
    // The distance at which the ray crosses the panel's line; times the cosine it gives x there.
    // At 80 degrees this is 1523 mm with x = 264, a hit. At 75 degrees x = 402 misses the panel,
    // and the wall behind it counts.
    const double panel = 1500.0 / s;
    if (std::fabs(panel * c) <= 300.0) t = std::min(t, panel);
  }
  return t;
}

int sceneIntensity(double angleDeg) {
  const double r = sceneRangeMm(angleDeg);
  if (r <= 0) return 0;
  double a = std::fmod(angleDeg, 360.0);
  if (a < 0) a += 360.0;
  const double s = std::sin(a * kPi / 180.0);
  if (s > 1e-9 && std::fabs(r - 1500.0 / s) < 0.5) return 220;
  // Three waves a turn around 100: 140 at 30 degrees, 100 at 0 and 60 at 330.
  return int(std::lround(100.0 + 40.0 * std::sin(3.0 * a * kPi / 180.0)));
}

bool isLoopbackAddress(const std::string &dotted) {
  in_addr a{};
  if (::inet_pton(AF_INET, dotted.c_str(), &a) != 1) return false;
  return (ntohl(a.s_addr) >> 24) == 127;
}

Device::Device() = default;

Device::~Device() {
  // Subclasses call stop() in their own destructors, while their hooks still exist.
  stop();
}

bool Device::start(const Options &options) {
  // Ends an earlier run first, and before the lock is taken: stop() joins the worker, which needs
  // the same mutex to finish its pass.
  stop();
  std::lock_guard<std::mutex> lock(m_mutex);
  m_options = options;
  if (m_options.configPort == 0) m_options.configPort = defaultConfigPort();
  if (!m_options.address.empty() && !isLoopbackAddress(m_options.address)) return false;
  m_configPort = m_options.configPort;
  // The listener goes first because it settles m_address when no address was given. The data
  // socket then joins it there on a port the system picks, and the spoofing socket must avoid that
  // address, or its frames would not come from a stranger.
  m_listener = bindLoopback(SOCK_STREAM, m_options.address, m_configPort, m_address);
  if (m_listener < 0) return false;
  std::string bound;
  m_dataSocket = bindLoopback(SOCK_DGRAM, m_address, 0, bound);
  m_spoofSocket = bindLoopback(SOCK_DGRAM, std::string(), 0, m_spoofAddress, m_address);
  if (m_dataSocket < 0 || m_spoofSocket < 0) {
    for (int *fd : {&m_listener, &m_dataSocket, &m_spoofSocket}) {
      if (*fd >= 0) ::close(*fd);
      *fd = -1;
    }
    return false;
  }
  const std::pair<const char *, const char *> defaults[] = {
      {"laser_en", "0"},          {"motor_en", "0"},           {"motor_rpm", "600"},
      {"fov_start", "0"},         {"fov_end", "360"},          {"trans_sel", "0"},
      {"dhcp_en", "0"},           {"deviceNetmask", "255.0.0.0"}, {"deviceGatewayIp", "127.0.0.1"},
      {"laserScanFrequency", "20"}, {"correction_angle", "20640"}, {"correction_distance", "6144"},
  };
  // emplace leaves existing keys alone, so values set before start() or kept from an earlier run
  // survive. A default key that was removed before start() comes back.
  for (const auto &d : defaults) m_keys.emplace(d.first, d.second);
  m_keys["dataRecvIp"] = m_options.dataHost;
  m_keys["dataRecvPort"] = std::to_string(m_options.dataPort);
  m_keys["deviceIp"] = m_address;
  // The hook runs with the keys complete and no worker yet, so a subclass can still change keys
  // before anything is served.
  startedLocked();
  m_startUs = nowUs();
  m_nextFrameUs = m_startUs;
  clearOutagesLocked();
  // Set before the thread exists, since run() would otherwise see false and return at once. The
  // worker then waits for the mutex until start() returns.
  m_running = true;
  m_worker = std::thread([this] { run(); });
  return true;
}

void Device::stop() {
  // The exchange makes a call on a stopped device skip the join and only close what is open. A
  // running worker notices the flag when its poll ends, which takes 20 ms at most.
  if (m_running.exchange(false) && m_worker.joinable()) m_worker.join();
  std::lock_guard<std::mutex> lock(m_mutex);
  closeConnections();
  for (int *fd : {&m_listener, &m_dataSocket, &m_spoofSocket}) {
    if (*fd >= 0) ::close(*fd);
    *fd = -1;
  }
}

std::string Device::address() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_address;
}

uint16_t Device::configPort() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_configPort;
}

std::string Device::spoofAddress() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_spoofAddress;
}

// Bypasses acceptWriteLocked() and keyWrittenLocked(): the value is stored unchecked, no hook
// learns of it, and an unknown name becomes a known key.
void Device::setKey(const std::string &name, const std::string &value) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_keys[name] = value;
}

// An unknown key and a key with an empty value both give an empty string.
std::string Device::key(const std::string &name) const {
  std::lock_guard<std::mutex> lock(m_mutex);
  auto it = m_keys.find(name);
  return it == m_keys.end() ? std::string() : it->second;
}

void Device::removeKey(const std::string &name) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_keys.erase(name);
}

std::vector<std::string> Device::receivedLines() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_lines;
}

void Device::clearReceived() {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_lines.clear();
}

void Device::answerUnderName(const std::string &name, const std::string &otherName) {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (otherName.empty()) m_renamed.erase(name); else m_renamed[name] = otherName;
}

void Device::setWritesUnanswered(bool on) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_writesUnanswered = on;
}

void Device::setSplitAnswers(int gapMs) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_splitGapMs = std::max(gapMs, 0);
}

// One line is held at a time: a second call before the next answer replaces the first, and an
// empty line cancels it.
void Device::sendStrayLineAfterNextAnswer(const std::string &line, int delayMs) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_strayLine = line;
  m_strayDelayMs = std::max(delayMs, 0);
}

void Device::setAnswerDelay(int delayMs) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_answerDelayMs = std::max(delayMs, 0);
}

// Only the TCP side closes; m_address and m_configPort stay, so that comeBackLocked() can bind the
// same place again. The -1 keeps run() from polling a closed descriptor.
void Device::goAwayLocked() {
  closeConnections();
  if (m_listener >= 0) ::close(m_listener);
  m_listener = -1;
}

bool Device::comeBackLocked() { return openListener(); }

int Device::connectionsAccepted() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_accepted;
}

// Sets the count and does not add to it: a new call replaces what was left, and 0 ends the fault.
// The injectors below work the same way.
void Device::injectBadMagic(int frames) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_badMagic = frames;
}

void Device::injectShortDatagrams(int frames) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_short = frames;
}

void Device::injectOversizedCount(int frames) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_oversized = frames;
}

void Device::injectReversedAngles(int frames) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_reversed = frames;
}

void Device::injectSpoofedFrames(int frames) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_spoofed = frames;
}

bool Device::streaming() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return streamingLocked();
}

uint64_t Device::framesSent() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_frames;
}

uint64_t Device::revolutionsSent() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_revolutions;
}

uint64_t Device::refusedDestinations() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_refused;
}

// The name must already be a key, since the lookup would create it. With motor_rpm at "600",
// writing "fast" keeps "600" and writing "900" is accepted.
std::string Device::acceptWriteLocked(const std::string &name, const std::string &value) {
  const std::string &old = m_keys[name];
  // Numeric keys keep their value when the new one is no number.
  if (isNumber(old) && !isNumber(value)) return old;
  return value;
}

int32_t Device::intKeyLocked(const std::string &name, int32_t fallback) const {
  auto it = m_keys.find(name);
  if (it == m_keys.end() || !isNumber(it->second)) return fallback;
  return int32_t(std::strtol(it->second.c_str(), nullptr, 10));
}

int64_t Device::nowUs() const { return emucommon::nowUs(); }

// Nothing is sent here; sendDueLocked() does that later. With a delay of 100 ms, a gap of 50 and a
// stray delay of 20, ten bytes leave as five at 100 ms and five at 150, and the stray line follows
// at 170.
void Device::answerLocked(Client &client, const std::vector<uint8_t> &bytes) {
  int64_t due = nowUs() + int64_t(m_answerDelayMs) * 1000;
  // A single byte cannot be split. With an odd length the second piece is the longer one: five
  // bytes go as two and three.
  if (m_splitGapMs > 0 && bytes.size() > 1) {
    const size_t half = bytes.size() / 2;
    m_delayed.push_back({due, client.fd, std::vector<uint8_t>(bytes.begin(), bytes.begin() + long(half))});
    due += int64_t(m_splitGapMs) * 1000;
    m_delayed.push_back({due, client.fd, std::vector<uint8_t>(bytes.begin() + long(half), bytes.end())});
  } else {
    m_delayed.push_back({due, client.fd, bytes});
  }
  if (!m_strayLine.empty()) {
    const std::string line = m_strayLine + "\n";
    m_delayed.push_back({due + int64_t(m_strayDelayMs) * 1000, client.fd,
                         std::vector<uint8_t>(line.begin(), line.end())});
    m_strayLine.clear();
  }
}

void Device::closeConnections() {
  for (Client &client : m_clients) ::close(client.fd);
  m_clients.clear();
  // Pending sends name their connection by descriptor, and the system may give that number to the
  // next connection, which would then receive an old answer.
  m_delayed.clear();
}

bool Device::openListener() {
  std::string bound;
  m_listener = bindLoopback(SOCK_STREAM, m_address, m_configPort, bound);
  return m_listener >= 0;
}

void Device::run() {
  while (m_running) {
    std::vector<pollfd> fds;
    int64_t waitUs = 20000;
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      const int64_t now = nowUs();
      const bool away = awayLocked();
      sendDueLocked(now);
      if (streamingLocked() && !away) {
        if (now - m_nextFrameUs > 200000) m_nextFrameUs = now;  // far behind: no burst
        while (now >= m_nextFrameUs) {
          // During silence the schedule runs on but the frame index stands still, so the stream
          // resumes at the frame where it stopped.
          if (!silentLocked()) sendFrameLocked();
          // Stepping from the planned time and not from now keeps the average rate right: a
          // wake-up that comes late sends the missed frames in the same pass.
          m_nextFrameUs += frameIntervalUsLocked();
        }
        waitUs = std::min(waitUs, m_nextFrameUs - now);
      } else {
        // While idle the next frame stays due now, so a stream that is switched on begins at once,
        // with the first frame of a revolution.
        m_nextFrameUs = now;
        m_frameIndex = 0;
      }
      for (const Delayed &d : m_delayed) waitUs = std::min(waitUs, d.dueUs - now);
      if (m_listener >= 0) fds.push_back({m_listener, POLLIN, 0});
      for (const Client &client : m_clients) fds.push_back({client.fd, POLLIN, 0});
    }
    // Rounded up, so 300 us becomes 1 ms and not a poll that returns at once and spins. The floor
    // of 0 matters because a negative timeout would make poll() wait without limit.
    const int timeoutMs = int(std::max<int64_t>(0, (waitUs + 999) / 1000));
    const int ready = ::poll(fds.data(), nfds_t(fds.size()), timeoutMs);
    if (ready <= 0) continue;
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const pollfd &p : fds) {
      if (!p.revents) continue;
      if (p.fd == m_listener) {
        const int fd = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd >= 0) {
          m_clients.push_back({fd, {}});
          ++m_accepted;
        }
        continue;
      }
      // The mutex was free during poll(), so a polled connection may be gone by now; it is looked
      // up again and not assumed.
      auto it = std::find_if(m_clients.begin(), m_clients.end(), [&](const Client &c) { return c.fd == p.fd; });
      if (it == m_clients.end()) continue;
      uint8_t buffer[1024];
      const ssize_t n = ::recv(it->fd, buffer, sizeof buffer, 0);
      if (n <= 0) {
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
        const int fd = it->fd;
        ::close(fd);
        m_clients.erase(it);
        // Answers still queued for this descriptor go with it, before a new connection can be
        // given the same number.
        m_delayed.erase(std::remove_if(m_delayed.begin(), m_delayed.end(), [&](const Delayed &d) { return d.fd == fd; }),
                        m_delayed.end());
        continue;
      }
      it->input.insert(it->input.end(), buffer, buffer + n);
      handleInput(*it);
    }
  }
}

// Only the front of the queue is tested, so an answer queued later cannot overtake an earlier one,
// even if its own delay is shorter.
void Device::sendDueLocked(int64_t now) {
  // Delayed sends go out in order per connection, each no earlier than it is due.
  while (!m_delayed.empty() && m_delayed.front().dueUs <= now) {
    const Delayed d = m_delayed.front();
    m_delayed.pop_front();
    const bool open = std::any_of(m_clients.begin(), m_clients.end(), [&](const Client &c) { return c.fd == d.fd; });
    if (open) ::send(d.fd, d.bytes.data(), d.bytes.size(), MSG_NOSIGNAL);
  }
}

void Device::handleInput(Client &client) {
  size_t taken = 0;
  while (taken < client.input.size()) {
    const uint8_t *bytes = client.input.data() + taken;
    const size_t left = client.input.size() - taken;
    // The subclass sees the bytes first, as a binary command need not contain a line end. 0 leaves
    // them buffered until more arrive; a negative result hands them to the text parser.
    const long binary = handleBinaryLocked(client, bytes, left);
    if (binary > 0) {
      taken += size_t(binary);
      continue;
    }
    if (binary == 0) break;
    const uint8_t *end = static_cast<const uint8_t *>(std::memchr(bytes, '\n', left));
    if (!end) {
      // Over the limit the buffered bytes are thrown away and the connection stays open; up to it,
      // the unfinished line waits for the rest.
      if (left > kMaxLineBytes) taken = client.input.size();
      break;
    }
    std::string line(reinterpret_cast<const char *>(bytes), size_t(end - bytes));
    if (!line.empty() && line.back() == '\r') line.pop_back();
    taken += size_t(end - bytes) + 1;
    handleLine(client, line);
  }
  // Erased once after the loop, because the pointers used inside it point into this buffer.
  client.input.erase(client.input.begin(), client.input.begin() + long(taken));
}

void Device::handleLine(Client &client, const std::string &line) {
  // Recorded before any parsing, so malformed lines and unknown keys show up in receivedLines()
  // too.
  m_lines.push_back(line);
  // The first '=' splits the line, so a value may contain more of them: "a=b=c" writes "b=c" to
  // "a".
  const size_t eq = line.find('=');
  if (eq == std::string::npos || eq == 0) return;
  const std::string name = line.substr(0, eq);
  const std::string value = line.substr(eq + 1);
  auto it = m_keys.find(name);
  if (it == m_keys.end()) return;  // a key the device does not know: no answer
  const bool read = value == "(null)";
  if (!read) {
    it->second = acceptWriteLocked(name, value);
    keyWrittenLocked(name);
    if (m_writesUnanswered) return;
  }
  auto renamed = m_renamed.find(name);
  // The value is read from the table after the hooks, so a refused write is answered with the
  // value kept: "motor_rpm=fast" gets "motor_rpm=600". keyWrittenLocked() must not erase the key,
  // as the iterator is still in use.
  const std::string answer = (renamed == m_renamed.end() ? name : renamed->second) + "=" + it->second + "\n";
  answerLocked(client, std::vector<uint8_t>(answer.begin(), answer.end()));
}

// At 600 rpm and 10 frames a turn a frame is due every 60000000 / 600 / 10 = 10000 us. Speeds
// below 60, zero included, count as 60, which also keeps the division valid, and the floor of 100
// us lets the catch-up loop in run() end.
int64_t Device::frameIntervalUsLocked() const {
  const int32_t rpm = std::max<int32_t>(intKeyLocked("motor_rpm", 600), 60);
  const int frames = std::max(framesPerRevolutionLocked(), 1);
  return std::max<int64_t>(int64_t(60000000.0 / rpm / frames), 100);
}

// Uses up one frame of the fault: a count of 2 marks this frame and the next.
void Device::takeFault(int &counter, bool &flag) {
  flag = counter > 0;
  if (counter > 0) --counter;
}

void Device::sendFrameLocked() {
  std::string host;
  uint16_t port = 0;
  const bool haveDestination = destinationLocked(host, port);
  FrameFaults faults;
  takeFault(m_badMagic, faults.badMagic);
  takeFault(m_oversized, faults.oversizedCount);
  takeFault(m_reversed, faults.reversedAngles);
  bool shortened = false, spoof = false;
  takeFault(m_short, shortened);
  takeFault(m_spoofed, spoof);
  std::vector<std::vector<uint8_t>> datagrams = buildFrameLocked(m_frameIndex, faults);
  // Cut after building, so the subclass need not know of this fault; datagrams of 10 bytes or less
  // stay as they are.
  if (shortened)
    for (auto &d : datagrams) d.resize(std::min<size_t>(d.size(), 10));
  // Never to a host outside loopback, whatever the device was configured to.
  if (haveDestination && port != 0 && isLoopbackAddress(host)) {
    const sockaddr_in to = ipv4(host, port);
    sendDatagrams(m_dataSocket, datagrams, to);
    if (spoof) {
      // Starts from fresh faults, so the spoofed copy carries none of those given to the real
      // frame. It is built for the same index, so buildFrameLocked() can run twice for one frame.
      FrameFaults spoofed;
      spoofed.spoofed = true;
      sendDatagrams(m_spoofSocket, buildFrameLocked(m_frameIndex, spoofed), to);
    }
  } else {
    // Counted once a frame, however many datagrams it has, and also when there is no destination
    // or the port is 0.
    ++m_refused;
  }
  // Refused frames count as well, and the revolution moves on, so the position in the scan does
  // not depend on the destination.
  ++m_frames;
  // At or above, not equal: the number of frames a revolution may have shrunk since the last
  // frame.
  if (++m_frameIndex >= framesPerRevolutionLocked()) {
    m_frameIndex = 0;
    ++m_revolutions;
  }
}

void Device::sendDatagrams(int fd, const std::vector<std::vector<uint8_t>> &datagrams, const sockaddr_in &to) {
  for (const auto &d : datagrams) {
    // An empty entry would otherwise go out as a UDP datagram without content.
    if (d.empty()) continue;
    ::sendto(fd, d.data(), d.size(), MSG_NOSIGNAL, reinterpret_cast<const sockaddr *>(&to), sizeof to);
  }
}

}  // namespace netemu
