// The lane kernel with 8 lanes (see lane_kernel.h; CMakeLists.txt gives
// this file its instruction set).
#define TERRAVEL_LANE_COUNT 8
#define TERRAVEL_LANE_GROUPS 2  // the fastest on the development machine
#define TERRAVEL_LANE_SEARCH search8
#define TERRAVEL_LANE_EXP10 exp10_8
#include "lane_kernel.h"
