// The per-step collision pass: finds the overlapping pairs whose objects care about each other,
// performs the collision event on both instances of each and applies the solid response. Without
// the collision tree it walks the collision pairs of the objects; with it, it searches the tree
// around each instance on the check list and collects the candidate pairs before handling them.
#pragma once

class CInstance;

void HandleCollision();
// Tree way: the response for one collected pair, when the two still meet and are both active.
void Collision_HandlePair(CInstance* instance, CInstance* other);
void Collision_AddPair(CInstance* instance, CInstance* other);
