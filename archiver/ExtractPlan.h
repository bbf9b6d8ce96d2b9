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

// For a selection (selected: one flag per entry): the selected entries not refused, and of the
// others only those whose bytes are history for a selected entry after them in the same solid
// group, so that group is decoded once, from its start, and no further than needed.
std::vector<size_t> DecodeOrder(ArchiveReader& reader, const std::function<bool(const Entry&)>& refused,
                                const std::vector<bool>& selected);

// Whether a refused entry is still decoded (and its data dropped).
bool DecodedThoughRefused(const Entry& e);

} // namespace uharc
