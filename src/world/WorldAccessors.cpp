#include "world/WorldAccessors.h"
