// The allocators for picture-sized buffers (see platform/Pages.h), by the names the game uses.
#pragma once

#include "platform/Pages.h"

using plat::mem::UnsetAllocator;
using plat::mem::ZeroedAllocator;
