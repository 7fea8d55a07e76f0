// The blocks live with the values they return (platform/runtime/blocks.h).
#pragma once

#include "platform/runtime/blocks.h"
