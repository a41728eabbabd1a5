/*
 * Defines the single options object, holding its in-class defaults until written.
 */
#include "Files/Context/Options.h"

GameOptions g_Options;
