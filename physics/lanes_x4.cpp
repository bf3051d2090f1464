// The lane kernel with 4 lanes (see lane_kernel.h; CMakeLists.txt gives
// this file its instruction set).
#define TERRAVEL_LANE_COUNT 4
#define TERRAVEL_LANE_GROUPS 3  // the fastest on the development machine
#define TERRAVEL_LANE_SEARCH search4
#define TERRAVEL_LANE_EXP10 exp10_4
#include "lane_kernel.h"
