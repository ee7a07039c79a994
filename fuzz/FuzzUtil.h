// Scratch files and diagnostics counts for the fuzz targets.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "text/Diagnostics.h"

namespace moldanix_fuzz {

// A private scratch folder for this process, made once; the targets write
// their inputs there and run with it as the working directory.
const std::string& ScratchDir();

// Writes bytes to ScratchDir()/name and returns the full path.
std::string WriteScratch(const std::string& name, const uint8_t* data, std::size_t size);

// How many of the diagnostics are errors.
inline std::size_t Errors(const moldanix::Diagnostics& d) {
    std::size_t n = 0;
    for (const moldanix::Diagnostic& x : d.items()) n += x.kind == moldanix::Diagnostic::Kind::kError ? 1 : 0;
    return n;
}

}  // namespace moldanix_fuzz
