// Scratch files for the fuzz targets.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace moldanix_fuzz {

// A private scratch folder for this process, made once; the targets write
// their inputs there and run with it as the working directory.
const std::string& ScratchDir();

// Writes bytes to ScratchDir()/name and returns the full path.
std::string WriteScratch(const std::string& name, const uint8_t* data, std::size_t size);

}  // namespace moldanix_fuzz
