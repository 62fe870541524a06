/*
 * Gives Qt each value type under both its plain and reference spelling.
 */
#include "scan_records.h"

void registerScanRecordMetaTypes() {
  qRegisterMetaType<LaserScan>("LaserScan");
  qRegisterMetaType<LaserScan>("LaserScan&");
  qRegisterMetaType<device_info>("device_info");
  qRegisterMetaType<device_info>("device_info&");
}
