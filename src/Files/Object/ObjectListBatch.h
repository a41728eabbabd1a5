// Many instances leaving their object lists at once (the instances destroyed in one step): one pass
// over each list they sit in instead of one search per instance, so destroying N instances costs
// N, not N squared, list moves.
#pragma once
#include <vector>

class CInstance;

// Takes the instances out of the lists of their objects (and of the objects they are changing
// from) and of those objects' ancestors, keeping the others' order; until
// ObjectLists_EndLeaveTogether, CObjectType::RemoveInstance does nothing for them (they are
// deleted meanwhile, and their lists are already right).
void ObjectLists_LeaveTogether(const std::vector<CInstance*>& leaving);
void ObjectLists_EndLeaveTogether();
