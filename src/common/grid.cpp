#include "common/grid.h"
