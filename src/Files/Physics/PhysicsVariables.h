// The phy_* built-in instance variables: an instance's physics body seen in room units.
#pragma once

// Registers the phy_* entries in their index order; the instance family calls it at their place.
void Variable_BuiltIn_InitPhysics();
