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

std::vector<size_t> DecodeOrder(ArchiveReader& reader, const std::function<bool(const Entry&)>& refused,
                                const std::vector<bool>& selected) {
    std::vector<size_t> order;
    bool needed = false; // a selected entry after this one continues its group
    for (size_t i = reader.EntryCount(); i-- > 0;) {
        Entry e = reader.EntryAt(i);
        if (e.kind != EntryKind::File)
            continue;
        bool wanted = selected[i] && !refused(e);
        // An empty file is passed too: its end frame lies between the group's frames.
        bool history = needed && (DecodedThoughRefused(e) || e.size == 0);
        if (wanted || history)
            order.push_back(i);
        // Entries without data frames leave the group as it was.
        if (e.size != 0)
            needed = (wanted || history) && reader.ContinuesGroup(i);
    }
    return {order.rbegin(), order.rend()};
}

} // namespace uharc
