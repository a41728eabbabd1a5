// The time-line built-ins of the resource family.
#pragma once

// Registers timeline_name ... timeline_max_moment, in their place among the asset built-ins (after
// the path names, before the object names).
void TimeLine_RegisterFunctions();
