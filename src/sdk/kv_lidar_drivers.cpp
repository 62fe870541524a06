// The driver factory and the operations that only one driver class offers.
#include "kv_lidar.h"

#include "kvlidar_driver.h"
#include "plx_lidar_driver.h"
#include "qbn_single_point_driver.h"
#include "rv7_lidar_driver.h"
#include "wq_lidar_driver.h"

#include <cstdlib>

namespace {
constexpr int kWqLidarType = 2;
constexpr int kPlxLidarType = 3;
constexpr int kRv7LidarType = 4;
}  // namespace

kvlidar::DriverInterface *CKvLidar::createDriver() {
  switch (lidarType) {
    case kWqLidarType:
      return new kvlidar::WQLidarDriver(lidarType);
    case kPlxLidarType:
      return new kvlidar::PLXLidarDriver();
    case kRv7LidarType:
      return new kvlidar::RV7LidarDriver(uint8_t(isNetwork != 0));
    default:
      // Single-point sensors always hang on a serial port.
      if (singlePoint) return new kvlidar::QBNSinglePointDriver(0);
      // The generic serial lidars, over TCP when the port text is a network address.
      return new kvlidar::KVlidarDriver(isNetwork != 0 ? 1 : 0);
  }
}

// The PLX-only operations check the driver's class, so that no other driver is sent them.
namespace {
kvlidar::PLXLidarDriver *asPlx(kvlidar::DriverInterface *driver) {
  return dynamic_cast<kvlidar::PLXLidarDriver *>(driver);
}
}  // namespace

void CKvLidar::handOverHostAddress() {
  auto *plx = asPlx(m_driver.get());
  if (!plx || lidarType != kPlxLidarType) return;
  // The number the port text begins with (an address's first octet): the driver keeps it.
  const int number = int(std::strtol(port.c_str(), nullptr, 10));
  plx->setHostAddress(host.c_str(), host.size(), number);
}

int CKvLidar::getPLXInfo(plx_info &info) {
  auto *plx = asPlx(m_driver.get());
  return plx ? plx->getPLXInfo(info) : -2;
}

int CKvLidar::setPLXInfo(plx_info &info) {
  auto *plx = asPlx(m_driver.get());
  return plx ? plx->setPLXInfo(info) : -2;
}

int CKvLidar::resetLidarConfig() {
  auto *plx = asPlx(m_driver.get());
  return plx ? plx->resetLidarConfig() : -2;
}

// The RV7-only operations check the driver's class, so that no other driver is sent them.
namespace {
kvlidar::RV7LidarDriver *asRv7(kvlidar::DriverInterface *driver) {
  return dynamic_cast<kvlidar::RV7LidarDriver *>(driver);
}
}  // namespace

bool CKvLidar::setRV7Mode(uint8_t moduleAddress, uint8_t mode) {
  auto *rv7 = asRv7(m_driver.get());
  return rv7 && rv7->setRV7Mode(moduleAddress, mode) == 0;
}

bool CKvLidar::setRV7ModeEx(uint8_t modeBits) {
  auto *rv7 = asRv7(m_driver.get());
  return rv7 && rv7->setRV7ModeEx(modeBits) == 0;
}

bool CKvLidar::getRV7ModeEx(uint8_t &modeBits) {
  auto *rv7 = asRv7(m_driver.get());
  return rv7 && rv7->getRV7ModeEx(modeBits) == 0;
}

void CKvLidar::setRV7Bias(double biasDeg) {
  if (auto *rv7 = asRv7(m_driver.get())) rv7->setRV7Bias(biasDeg);
}

void CKvLidar::getRV7Bias(double &biasDeg) {
  if (auto *rv7 = asRv7(m_driver.get())) rv7->getRV7Bias(biasDeg);
}

bool CKvLidar::saveCurrenBiasCmd(double biasDeg) {
  auto *rv7 = asRv7(m_driver.get());
  return rv7 && rv7->saveCurrentBias(biasDeg) == 0;
}

void CKvLidar::setRV7AngleParms(double d0, double d1, double tiltDeg) {
  if (auto *rv7 = asRv7(m_driver.get())) rv7->setRV7AngleParms(d0, d1, tiltDeg);
}

bool CKvLidar::getRV7AngleParms(double &d0, double &d1, double &tiltDeg) {
  auto *rv7 = asRv7(m_driver.get());
  if (!rv7) return false;
  rv7->getRV7AngleParms(d0, d1, tiltDeg);
  return true;
}
