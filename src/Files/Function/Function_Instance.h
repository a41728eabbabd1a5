// The instance built-ins: creating, finding, counting, copying, changing, destroying, deactivating
// and reactivating instances of the current room.
#pragma once
#include <cstdint>

class CInstance;

// Destroys every live instance the target names (-1 self, -2 other, -3 all, an object with its
// descendants, an instance id): with events through Command_InstanceDestroy, without them only
// the clean-up event runs. Each instance is destroyed once.
void Instance_DestroyTarget(CInstance* self, CInstance* other, int32_t target, bool performEvents);
// Whether the target names a live instance.
bool Instance_TargetExists(int32_t target, CInstance* self, CInstance* other);

// Registers the instance built-ins; the game family registers them first.
void InitInstanceFunctions();
