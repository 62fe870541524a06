// The driver factory and the operations that only one driver class offers.
#include "kv_lidar.h"

#include <cstdio>

kvlidar::DriverInterface *CKvLidar::createDriver() {
  // The drivers of the other series are not part of this build yet.
  return nullptr;
}

bool CKvLidar::setRV7Mode(uint8_t, uint8_t) { return false; }
bool CKvLidar::setRV7ModeEx(uint8_t) { return false; }
bool CKvLidar::getRV7ModeEx(uint8_t &) { return false; }
void CKvLidar::setRV7Bias(double) {}
void CKvLidar::getRV7Bias(double &) {}
bool CKvLidar::saveCurrenBiasCmd(double) { return false; }
void CKvLidar::setRV7AngleParms(double, double, double) {}
bool CKvLidar::getRV7AngleParms(double &, double &, double &) { return false; }
