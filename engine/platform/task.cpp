/*
 * A task that does not override Ready runs on every pass.
 */
#include "engine/platform/task.h"

bool TTask::Ready(int /*pass*/) { return true; }
