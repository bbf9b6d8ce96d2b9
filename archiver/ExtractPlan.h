#pragma once

// Which entries an extraction or a test decodes, in the archive's order.
#include <cstddef>
#include <functional>
#include <vector>

#include "archiver/Format.h"

namespace uharc {

// The file entries to decode, in order: those written or tested, and those refused (an unsafe
// name) whose bytes are history for the entries after them in a solid group, decoded and
// dropped, so no later entry has to decode its group again from the start.
std::vector<size_t> DecodeOrder(const ArchiveReader& reader, const std::function<bool(const Entry&)>& refused);

// Whether a refused entry is still decoded (and its data dropped).
bool DecodedThoughRefused(const Entry& e);

} // namespace uharc
