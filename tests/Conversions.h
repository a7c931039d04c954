#pragma once

// From source bytes to COL2 bytes through the reader and the writer, as the batch run
// converts one file: for tests that compare whole conversions.

#include <cstdint>
#include <string>
#include <vector>

#include "collision/ConversionOptions.h"

// Converts every entry of a source image in memory; returns the COL2 bytes.
std::vector<uint8_t> convertInMemory(const std::vector<uint8_t>& source,
                                     const ConversionOptions& options = {});
// Converts the source file at `source` into the file at `output`.
void convertFile(const std::string& source, const std::string& output);
