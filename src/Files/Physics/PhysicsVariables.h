// The phy_* built-in instance variables: an instance's physics body seen in room units.
#pragma once

#include <span>

#include "Files/Variable/BuiltinVariables.h"

// The phy_* entries in their index order, handed to the built-in variable table by the runner
// (BuiltinVariableRuns), which places them among the instance variables.
std::span<const BuiltinVariableRow> Physics_VariableRows();
