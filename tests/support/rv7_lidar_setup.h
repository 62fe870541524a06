#pragma once
// The RV7's front-class setup is kept with the other emulated models' setups.
#include "lidar_setups.h"
