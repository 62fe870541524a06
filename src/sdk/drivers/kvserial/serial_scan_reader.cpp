/*
 * Sorts a failed channel wait into port gone or no data, and tells the host even when debug output
 * is off.
 */
#include "serial_scan_reader.h"

#include "level_loggers.h"
#include "thread_helpers.h"

namespace kvlidar {
namespace kvserial {

void reportChannelWaitFailure(ReaderHost &host, bool debug, int result, size_t available,
                              int64_t lastDataMs) {
  if (debug) {
    if (result == -2) {
      levelLogger(LogWarn).warn("serial is offline[error]");
      levelLogger(LogError).error("serial is offline[error]");
    } else {
      // Counts from the caller's last data, not from the start of this wait, so it can exceed the
      // wait's own time-out.
      const int64_t sinceMs = getTickMs() - lastDataMs;
      levelLogger(LogWarn).warn("serial no data, exist {} size [{}]ms [error]", available, sinceMs);
      levelLogger(LogError).error("serial no data, exist {} size [{}]ms [error]", available, sinceMs);
    }
  }
  host.streamState(result == -2 ? StatePortOffline : StateNoData, true);
}

}  // namespace kvserial
}  // namespace kvlidar
