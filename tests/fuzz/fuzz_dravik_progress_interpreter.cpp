// The progress interpreter over arbitrary output: chunks of random sizes on either stream, elapsed
// seconds that jump about, then the end of the child. No crash, no read past a chunk, a display
// that stays in range, effects only where a job ends, and the same reading whatever the chunking.
//
// Input: byte 0 the job kind; then pairs of control bytes (chunk length, elapsed step and stream)
// each followed by the chunk's bytes; the text after the kind byte is also fed whole.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "jobs/ProgressInterpreter.h"

namespace {
void Check(bool condition) {
    if (!condition)
        std::abort();
}

void CheckDisplay(const TProgressDisplay& d) {
    Check(d.ProgressBar2 >= 0 && d.ProgressBar2 <= 100);
    Check(d.ProgressBar3 >= 0 && d.ProgressBar3 <= 100);
    Check(d.TrayTip == d.Caption);
    Check(d.Button2Caption == L"Cancel" || (d.Button2Caption == L"Close" && d.Finished));
}

// Effects come only where the job ends, and an error box always closes the window after it.
void CheckEffects(const std::vector<TProgressEffect>& effects, const TProgressDisplay& d) {
    if (effects.empty())
        return;
    Check(d.Finished);
    for (std::size_t i = 0; i < effects.size(); ++i)
        if (effects[i].Kind == TProgressEffectKind::ShowErrorBox)
            Check(i + 1 < effects.size() && effects[i + 1].Kind == TProgressEffectKind::CloseWindow);
}

// A copy of a chunk in memory of its own, so that the sanitizer sees a read past its end.
const std::vector<TProgressEffect>& FeedExact(TProgressInterpreter& interpreter, const std::uint8_t* data,
                                              std::size_t size, std::int32_t elapsed, bool errorStream) {
    std::vector<char> chunk(data, data + size);
    return interpreter.Feed(chunk.data(), chunk.size(), elapsed, errorStream);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    auto kind = static_cast<TJobKind>(data[0] % 4);
    const std::uint8_t* text = data + 1;
    std::size_t textSize = size - 1;

    // Random chunks, both streams, elapsed seconds going forwards, standing or jumping back.
    TProgressInterpreter interpreter(kind, 777, L"Dravik");
    std::int32_t elapsed = 0;
    std::size_t i = 0;
    while (i + 2 <= textSize) {
        std::size_t length = text[i] % 97;
        std::int8_t step = static_cast<std::int8_t>(text[i + 1]);
        bool errorStream = step & 1;
        std::int64_t next = step == -128 ? INT32_MAX : static_cast<std::int64_t>(elapsed) + step / 2;
        elapsed = static_cast<std::int32_t>(next > INT32_MAX ? INT32_MAX : next < INT32_MIN ? INT32_MIN : next);
        i += 2;
        if (length > textSize - i)
            length = textSize - i;
        bool wasFinished = interpreter.Display().Finished;
        std::uint64_t revision = interpreter.Display().Revision;
        const auto& effects = FeedExact(interpreter, text + i, length, elapsed, errorStream);
        if (wasFinished)
            Check(effects.empty() && interpreter.Display().Revision == revision);
        CheckDisplay(interpreter.Display());
        CheckEffects(effects, interpreter.Display());
        i += length;
    }
    const auto& end = interpreter.ChildEnded(textSize ? text[0] * 0x01010101u : 0, elapsed);
    Check(interpreter.Display().Finished);
    CheckDisplay(interpreter.Display());
    CheckEffects(end, interpreter.Display());

    // All of it at one second, whole and cut in two, on standard output: the same reading.
    TProgressInterpreter whole(kind, 0, L"Dravik");
    std::vector<TProgressEffect> wholeEffects = FeedExact(whole, text, textSize, 5, false);
    TProgressInterpreter cut(kind, 0, L"Dravik");
    std::size_t at = textSize ? text[textSize - 1] % (textSize + 1) : 0;
    std::vector<TProgressEffect> cutEffects = FeedExact(cut, text, at, 5, false);
    const auto& rest = FeedExact(cut, text + at, textSize - at, 5, false);
    cutEffects.insert(cutEffects.end(), rest.begin(), rest.end());
    const TProgressDisplay& a = whole.Display();
    const TProgressDisplay& b = cut.Display();
    Check(a.Label1 == b.Label1 && a.Label2 == b.Label2 && a.Label3 == b.Label3 && a.Label4 == b.Label4 &&
          a.Label5 == b.Label5 && a.Label6 == b.Label6 && a.Label7 == b.Label7 && a.Label8 == b.Label8 &&
          a.Caption == b.Caption && a.ApplicationTitle == b.ApplicationTitle && a.StatusText == b.StatusText &&
          a.ProgressBar2 == b.ProgressBar2 && a.ProgressBar3 == b.ProgressBar3 && a.Finished == b.Finished &&
          whole.JobTotalBytes() == cut.JobTotalBytes());
    Check(wholeEffects.size() == cutEffects.size());
    for (std::size_t k = 0; k < wholeEffects.size(); ++k)
        Check(wholeEffects[k].Kind == cutEffects[k].Kind && wholeEffects[k].Text == cutEffects[k].Text);
    return 0;
}
