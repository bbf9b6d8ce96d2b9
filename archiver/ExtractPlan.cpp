#include "archiver/ExtractPlan.h"

namespace uharc {

bool DecodedThoughRefused(const Entry& e) {
    return e.kind == EntryKind::File && e.size != 0 && IsSolidMethod(e.method) && e.window != 0;
}

std::vector<size_t> DecodeOrder(const ArchiveReader& reader, const std::function<bool(const Entry&)>& refused) {
    std::vector<size_t> order;
    for (size_t i = 0; i < reader.EntryCount(); ++i) {
        Entry e = reader.EntryAt(i);
        if (e.kind == EntryKind::File && (!refused(e) || DecodedThoughRefused(e)))
            order.push_back(i);
    }
    return order;
}

} // namespace uharc
