#pragma once

#include <cstdint>
#include <string>

#include "ConversionOptions.h"

// The surfaces of San Andreas by material number, named as its surface table
// (surfinfo.dat) names them: 0 DEFAULT, 1 TARMAC, ... 178 RAILTRACK.
const char* surfaceName(uint8_t material);

// A material as a user gives it: a number from 0 to 178 (decimal digits only) or the
// name of a surface of the table, letter case ignored. False for anything else.
bool parseMaterial(const std::string& text, uint8_t& material);
