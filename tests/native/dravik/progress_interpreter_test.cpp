// The progress window's interpreter over console transcripts of our UHARC.EXE and over the
// edge cases of its rules.
//
// tests/fixtures/progress/*.txt are UHARC.EXE's standard output redirected to a file under Wine
// (no console, so progress lines end in a lone CR, as the redirector reads them): "a -m3 -y" of
// three files (3 MB random, 12 MB text in docs\, a small file), "x -y -t", "t", "t" with a wrong
// password on an encrypted copy, and "t" after 64 bytes of the archive were flipped.
#include <gtest/gtest.h>

#include <cwchar>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "core/FunzioniGenerali.h"
#include "jobs/ProgressInterpreter.h"

namespace {
using Kind = TProgressEffectKind;

// Reads the transcript in binary mode, so lone CRs and CR LF pairs reach the interpreter exactly
// as written. A missing fixture is reported as a failure and yields an empty string.
std::string Fixture(const std::string& name) {
    std::ifstream file(std::string(DRAVIK_SOURCE_DIR) + "/tests/fixtures/progress/" + name, std::ios::binary);
    EXPECT_TRUE(file) << name;
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// A line with each text placed at its 1-based column, blanks between.
std::string At(std::initializer_list<std::pair<std::size_t, std::string_view>> fields) {
    // Pads with blanks up to each field's column before writing the field there; a field that
    // starts inside text already written overwrites it. Example: {{1, "ab"}, {5, "c"}} gives "ab"
    // padded to four characters, then "ab  c".
    std::string line;
    for (const auto& [column, text] : fields) {
        if (line.size() < column - 1)
            line.resize(column - 1, ' ');
        line.replace(column - 1, text.size(), text);
    }
    return line;
}

// Lays out an adding progress line. The name starts at column 8, and the percentage is at 46 with
// its sign at 49. The processed and packed bytes are at 50 and 62, and the ratio is at 75 with its
// sign at 79.
std::string AddingLine(std::string_view name, std::string_view percent, std::string_view processed,
                       std::string_view packed, std::string_view ratio) {
    return At(
        {{1, "Adding"}, {8, name}, {46, percent}, {49, "%"}, {50, processed}, {62, packed}, {75, ratio}, {79, "%"}});
}

// A Testing line has its name from column 9 and other verbs from column 12; the percentage is at
// 76 and its sign at 79.
std::string JobLine(std::string_view verb, std::string_view name, std::string_view percent) {
    return At({{1, verb}, {verb == "Testing" ? 9u : 12u, name}, {76, percent}, {79, "%"}});
}

// Each byte becomes one wide character with the same value; the expectations only pass ASCII
// through it.
std::wstring Wide(std::string_view text) {
    return std::wstring(text.begin(), text.end());
}

// Pads with blanks, or cuts, to exactly width characters, matching the fixed-width name fields the
// display keeps.
std::wstring Padded(std::wstring_view text, std::size_t width) {
    std::wstring padded(text);
    padded.resize(width, L' ');
    return padded;
}

// A copy of an effect with only its kind and text, so whole lists of effects can be compared with
// EXPECT_EQ.
struct Effect {
    Kind kind;
    std::wstring text;
    bool operator==(const Effect&) const = default;
};

std::vector<Effect> Copy(const std::vector<TProgressEffect>& effects) {
    std::vector<Effect> copy;
    for (const auto& e : effects)
        copy.push_back({e.Kind, e.Text});
    return copy;
}

// Lets gtest print an Effect in a failure message, as its kind number and narrowed text.
void PrintTo(const Effect& e, std::ostream* out) {
    *out << "{" << static_cast<int>(e.kind) << ", \"" << std::string(e.text.begin(), e.text.end()) << "\"}";
}

// Everything the window renders, for comparing two runs.
std::vector<std::wstring> Rendered(const TProgressDisplay& d) {
    // Collects every text, both bar values and the finished state into one vector, so two runs
    // compare in a single assertion.
    return {d.Label1,
            d.Label2,
            d.Label3,
            d.Label4,
            d.Label5,
            d.Label6,
            d.Label7,
            d.Label8,
            d.Caption,
            d.ApplicationTitle,
            d.TrayTip,
            d.StatusText,
            d.Button2Caption,
            std::to_wstring(d.ProgressBar2),
            std::to_wstring(d.ProgressBar3),
            d.Finished ? L"finished" : L"running"};
}

// Feeds text one chunk per line (line break included), one elapsed second per line from 1 on.
std::vector<Effect> FeedLineBySecond(TProgressInterpreter& interpreter, std::string_view text) {
    // Cuts the text after each CR or LF and feeds every piece with the next second, starting at 1.
    // Text left without a break is fed as the last piece.
    std::vector<Effect> effects;
    std::int32_t second = 1;
    while (!text.empty()) {
        std::size_t end = text.find_first_of("\r\n");
        end = end == std::string_view::npos ? text.size() : end + 1;
        // A CR directly followed by an LF keeps both in the same chunk, so a CR LF pair counts as
        // one line break and one second.
        if (end < text.size() && text[end - 1] == '\r' && text[end] == '\n')
            ++end;
        auto got = Copy(interpreter.Feed(text.data(), end, second++));
        effects.insert(effects.end(), got.begin(), got.end());
        text.remove_prefix(end);
    }
    return effects;
}

// The application title passed to every interpreter; captions and the application title are built
// from it.
const std::wstring kTitle = L"Dravik";

// An adding window starts with its byte, packed and ratio labels and with the packed bar shown.
// Every other kind starts compact, with those hidden and Label4 reading "Done : ". All kinds start
// with zero times and the searching text.
TEST(ProgressInterpreter, InitialDisplayByKind) {
    TProgressInterpreter adding(TJobKind::Adding, 0, kTitle);
    const TProgressDisplay& a = adding.Display();
    EXPECT_EQ(a.Caption, L"Dravik is Adding . . . ");
    EXPECT_EQ(a.Label1, L"Searching And Analysing Files . . .");
    EXPECT_EQ(a.Label3, L"0%");
    EXPECT_EQ(a.Label4, L"Processed : 0 bytes of 0 bytes");
    EXPECT_EQ(a.Label5, L"Packed : 0 bytes");
    EXPECT_EQ(a.Label6, L"Ratio : 0%");
    EXPECT_TRUE(a.Label5Visible && a.Label6Visible && a.ProgressBar3Visible);
    EXPECT_FALSE(a.Compact);
    EXPECT_EQ(a.Label2, L"Elapsed 00:00:00");
    EXPECT_EQ(a.Label7, L"Remaining 00:00:00");
    EXPECT_EQ(a.Label8, L"Total  00:00:00");
    EXPECT_EQ(a.ApplicationTitle, kTitle);
    EXPECT_EQ(a.Button2Caption, L"Cancel");
    EXPECT_EQ(a.StatusText, L"");
    EXPECT_EQ(a.ProgressBar2, 0);
    EXPECT_EQ(a.ProgressBar3, 0);
    EXPECT_FALSE(a.Finished);

    // The testing caption has no blank after its dots, unlike the other three; the percentage
    // captions later keep that difference.
    const std::pair<TJobKind, const wchar_t*> others[] = {{TJobKind::Extracting, L"Dravik is Extracting . . . "},
                                                          {TJobKind::Testing, L"Dravik is Testing . . ."},
                                                          {TJobKind::Deleting, L"Dravik is Deleting . . . "}};
    for (const auto& [kind, caption] : others) {
        TProgressInterpreter interpreter(kind, 0, kTitle);
        const TProgressDisplay& d = interpreter.Display();
        SCOPED_TRACE(std::string(caption, caption + wcslen(caption)));
        EXPECT_EQ(d.Caption, caption);
        EXPECT_EQ(d.Label1, L"Searching And Analysing Files . . .");
        EXPECT_EQ(d.Label4, L"Done : ");
        EXPECT_EQ(d.Label5, L"");
        EXPECT_EQ(d.Label6, L"");
        EXPECT_FALSE(d.Label5Visible || d.Label6Visible || d.ProgressBar3Visible);
        EXPECT_TRUE(d.Compact);
        EXPECT_EQ(d.Label2, L"Elapsed 00:00:00");
        EXPECT_EQ(d.Label7, L"Remaining 00:00:00");
        EXPECT_EQ(d.Label8, L"Total  00:00:00");
    }
}

// The expected end of one transcript fed line by line: the effects over the whole feed, then the
// final first label, status text, job total and second button caption.
struct TranscriptCase {
    const char* fixture;
    TJobKind kind;
    std::vector<Effect> effects;
    std::wstring label1;
    std::wstring status;
    std::int64_t totalBytes; // the interpreter starts with 777
    std::wstring button2;
};

// Because each interpreter starts with a total of 777, an expected 777 means the transcript
// supplied no total. That is so in the deleting run and in the wrong-password run.
TEST(ProgressInterpreter, Transcripts) {
    const TranscriptCase cases[] = {
        {"adding.txt",
         TJobKind::Adding,
         {{Kind::JobCompleted, L""}, {Kind::CloseAtEnd, L""}},
         Padded(L"Completed 3 items", 38),
         L"Using Deflate level 9 (zlib), dictionary 4096 KB recorded (deflate window stays 32 KB)",
         15666901,
         L"Close"},
        {"extracting.txt",
         TJobKind::Extracting,
         {{Kind::JobCompleted, L""}, {Kind::CloseAtEnd, L""}},
         L"Completed 3 files, 15666901 bytes extracted",
         L"Using zlib inflate, 1024 KB file buffer",
         15666901,
         L"Close"},
        {"testing.txt",
         TJobKind::Testing,
         {{Kind::JobCompleted, L""}, {Kind::ShowInfoBox, L"Testing Archive Successfully!"}, {Kind::CloseAtEnd, L""}},
         L"Completed 3 files, 15666901 bytes tested, all OK",
         L"Using zlib inflate",
         15666901,
         L"Close"},
        {"deleting.txt",
         TJobKind::Deleting,
         {{Kind::JobCompleted, L""}, {Kind::CloseAtEnd, L""}},
         L"Completed deleting 2 items",
         L"",
         777,
         L"Close"},
        {"wrong_password.txt",
         TJobKind::Testing,
         {{Kind::ShowErrorBox, L"ERROR: Wrong password for Z:\\tmp\\uharc-jobs\\locked.uha"}, {Kind::CloseWindow, L""}},
         L"Searching And Analysing Files . . .",
         L"",
         777,
         L"Cancel"},
        {"damaged.txt",
         TJobKind::Testing,
         {{Kind::ShowErrorBox, L"ERROR: CRC error: random.bin"}, {Kind::CloseWindow, L""}},
         Padded(L"random.bin", 60),
         L"Using zlib inflate",
         15666901,
         L"Cancel"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fixture);
        std::string text = Fixture(c.fixture);
        TProgressInterpreter interpreter(c.kind, 777, kTitle);
        EXPECT_EQ(FeedLineBySecond(interpreter, text), c.effects);
        const TProgressDisplay& d = interpreter.Display();
        // Every transcript finishes the job, whether by a completion line or by an error line.
        EXPECT_TRUE(d.Finished);
        EXPECT_EQ(d.Label1, c.label1);
        EXPECT_EQ(d.StatusText, c.status);
        EXPECT_EQ(interpreter.JobTotalBytes(), c.totalBytes);
        EXPECT_EQ(d.Button2Caption, c.button2);
        // The child's end after an end line adds nothing.
        EXPECT_TRUE(interpreter.ChildEnded(c.effects.front().kind == Kind::ShowErrorBox ? 1 : 0, 99).empty());
    }
}

// Feeds the adding transcript in three parts at chosen seconds, first checking the texts of one
// progress line and then those of the completion. second and third are the positions of the first
// two occurrences of "Adding docs".
TEST(ProgressInterpreter, AddingTranscriptShowsEachSecondAndTheCompletionTexts) {
    std::string text = Fixture("adding.txt");
    TProgressInterpreter interpreter(TJobKind::Adding, 0, kTitle);
    const TProgressDisplay& d = interpreter.Display();
    std::size_t second = text.find("Adding docs");
    std::size_t third = text.find("Adding docs", second + 1);
    // Everything up to the second progress line, the header at second 1, that line at second 10.
    interpreter.Feed(text.data(), second, 1);
    interpreter.Feed(text.data() + second, third - second, 10);
    EXPECT_EQ(d.Label1, Padded(L"docs\\report.txt", 32));
    EXPECT_EQ(d.Label3, L" 39%");
    // Byte counts over a megabyte show in Mb with three decimals; the total 15666901 bytes /
    // 1048576 gives 14.941.
    EXPECT_EQ(d.Label4, L"Processed : 5.861 Mb of 14.941 Mb");
    EXPECT_EQ(d.Label5, L"Packed : 3.096 Mb");
    EXPECT_EQ(d.Label6, L"Ratio : 52.8%");
    EXPECT_EQ(d.ProgressBar2, 39);
    EXPECT_EQ(d.ProgressBar3, 20); // 528 * 39 / 1000
    // The caption appends the percentage field as read, with its leading blank, after the base
    // caption's trailing blank. The tray tip repeats the caption, and the application title puts
    // the field in brackets.
    EXPECT_EQ(d.Caption, L"Dravik is Adding . . .  39%");
    EXPECT_EQ(d.TrayTip, d.Caption);
    EXPECT_EQ(d.ApplicationTitle, L"Dravik ( 39%)");
    EXPECT_EQ(d.Label2, L"Elapsed 00:00:10");
    EXPECT_EQ(d.Label7, L"Remaining 00:00:15"); // 10 * 100 / 39 = 25 in all
    EXPECT_EQ(d.Label8, L"Total 00:00:25");

    // The rest of the transcript, fed in one call at second 75, completes the job and yields both
    // effects at once.
    std::vector<Effect> effects = Copy(interpreter.Feed(text.data() + third, text.size() - third, 75));
    EXPECT_EQ(effects, (std::vector<Effect>{{Kind::JobCompleted, L""}, {Kind::CloseAtEnd, L""}}));
    EXPECT_EQ(d.Label1, Padded(L"Completed 3 items", 38));
    EXPECT_EQ(d.Label4, L"Processed : 14.941 Mb of 14.941 Mb");
    EXPECT_EQ(d.Label5, L"Packed : 3.809 Mb");
    EXPECT_EQ(d.Label6, L"Ratio : 25.5%");
    // After completion the three time labels use the " : " form with their own padding. Remaining
    // shows zero, and total equals elapsed.
    EXPECT_EQ(d.Label2, L"Elapsed : 00:01:15");
    EXPECT_EQ(d.Label7, L"Remaing : 00:00:00");
    EXPECT_EQ(d.Label8, L"Total   : 00:01:15");
    // The percentage label, the caption and the title show 100%, the bar is full, and the second
    // button becomes Close.
    EXPECT_EQ(d.Label3, L"100%");
    EXPECT_EQ(d.Caption, L"Dravik is Adding . . . 100%");
    EXPECT_EQ(d.ApplicationTitle, L"Dravik (100%)");
    EXPECT_EQ(d.ProgressBar2, 100);
    EXPECT_EQ(d.Button2Caption, L"Close");
}

// Each entry d drops is shown as its line comes, once a second at most; only in a deleting job.
TEST(ProgressInterpreter, DeletingShowsTheEntryDropped) {
    // The header sets Label1 at second 1. The next Deleting line comes in the same second and is
    // not shown. The one at second 2 is shown, and elapsed moves with it.
    TProgressInterpreter deleting(TJobKind::Deleting, 0, kTitle);
    const TProgressDisplay& d = deleting.Display();
    deleting.Aggiorna("Deleting 2 items", 1);
    EXPECT_EQ(d.Label1, L"Deleting 2 items");
    deleting.Aggiorna("Deleting Docs\\a.txt", 1);
    EXPECT_EQ(d.Label1, L"Deleting 2 items");
    deleting.Aggiorna("Deleting Docs\\b.txt", 2);
    EXPECT_EQ(d.Label1, L"Deleting Docs\\b.txt");
    EXPECT_EQ(d.Label2, L"Elapsed 00:00:02");
    // The caption keeps its start text, with no percentage, while the job runs.
    EXPECT_EQ(d.Caption, L"Dravik is Deleting . . . ");
    EXPECT_FALSE(d.Finished);

    // The same Deleting line fed to an extracting job leaves Label1 at its start text.
    TProgressInterpreter extracting(TJobKind::Extracting, 0, kTitle);
    extracting.Aggiorna("Deleting Docs\\a.txt", 1);
    EXPECT_EQ(extracting.Display().Label1, L"Searching And Analysing Files . . .");
}

// The whole transcript is fed in one chunk at second 7 and completes the job. Extracting and
// testing keep "Done : " in Label4, and the testing caption joins 100% without a blank.
TEST(ProgressInterpreter, CompletionCaptionsOfExtractingAndTesting) {
    const std::pair<const char*, const wchar_t*> cases[] = {{"extracting.txt", L"Dravik is Extracting . . . 100%"},
                                                            {"testing.txt", L"Dravik is Testing . . .100%"}};
    for (const auto& [fixture, caption] : cases) {
        SCOPED_TRACE(fixture);
        std::string text = Fixture(fixture);
        TProgressInterpreter interpreter(
            std::string_view(fixture) == "testing.txt" ? TJobKind::Testing : TJobKind::Extracting, 0, kTitle);
        interpreter.Feed(text.data(), text.size(), 7);
        const TProgressDisplay& d = interpreter.Display();
        EXPECT_EQ(d.Caption, caption);
        EXPECT_EQ(d.Label2, L"Elapsed : 00:00:07");
        EXPECT_EQ(d.Label7, L"Remaing : 00:00:00");
        EXPECT_EQ(d.Label8, L"Total   : 00:00:07");
        EXPECT_EQ(d.Label3, L"100%");
        EXPECT_EQ(d.Label4, L"Done : ");
    }
}

// Fed in two chunks cut at every position, and a byte at a time, text reads as it does whole.
void ExpectSameInAnyChunks(TJobKind kind, std::string_view text) {
    // The reference run feeds the whole text in one call. Every run uses second 3, so the cut is
    // the only difference between runs.
    TProgressInterpreter whole(kind, 0, kTitle);
    std::vector<Effect> wholeEffects = Copy(whole.Feed(text.data(), text.size(), 3));
    // cut runs from 0 up to the size inclusive, so an empty first or last chunk is also fed. The
    // ASSERTs stop at the first cut that reads differently.
    for (std::size_t cut = 0; cut <= text.size(); ++cut) {
        TProgressInterpreter pieces(kind, 0, kTitle);
        std::vector<Effect> effects = Copy(pieces.Feed(text.data(), cut, 3));
        auto rest = Copy(pieces.Feed(text.data() + cut, text.size() - cut, 3));
        effects.insert(effects.end(), rest.begin(), rest.end());
        ASSERT_EQ(Rendered(pieces.Display()), Rendered(whole.Display())) << "cut at " << cut;
        ASSERT_EQ(effects, wholeEffects) << "cut at " << cut;
    }
    // A further run feeds one byte per call, so every line and every CR LF pair is split.
    TProgressInterpreter bytes(kind, 0, kTitle);
    std::vector<Effect> effects;
    for (char c : text) {
        auto got = Copy(bytes.Feed(&c, 1, 3));
        effects.insert(effects.end(), got.begin(), got.end());
    }
    EXPECT_EQ(Rendered(bytes.Display()), Rendered(whole.Display()));
    EXPECT_EQ(effects, wholeEffects);
}

// A line cut at a chunk boundary is joined; a CR LF split between chunks is one line break.
TEST(ProgressInterpreter, ChunkBoundaryInsideALine) {
    // damaged.txt is included, so the error line is also read correctly under every cut.
    const std::pair<const char*, TJobKind> cases[] = {{"adding.txt", TJobKind::Adding},
                                                      {"extracting.txt", TJobKind::Extracting},
                                                      {"testing.txt", TJobKind::Testing},
                                                      {"damaged.txt", TJobKind::Testing}};
    for (const auto& [fixture, kind] : cases) {
        SCOPED_TRACE(fixture);
        std::string text = Fixture(fixture);
        // Up to the first progress line, which is the one shown: a cut inside it would show part
        // of the name.
        std::string running = text.substr(0, text.find('\r', text.find("random.bin")) + 1);
        // Confirms that the prefix ends right after the progress line that is shown, since its
        // trimmed Label1 starts with "random.bin".
        TProgressInterpreter shown(kind, 0, kTitle);
        shown.Feed(running.data(), running.size(), 3);
        EXPECT_EQ(TrimView(shown.Display().Label1).substr(0, 10), L"random.bin");
        // Both the prefix and the whole transcript must read the same in any two chunks and byte
        // by byte.
        ExpectSameInAnyChunks(kind, running);
        ExpectSameInAnyChunks(kind, text);
    }
}

// A progress line is cut after 20 bytes, and a line on the other stream, marked by the final true,
// arrives between its halves. Each stream joins only its own pieces. The status shows the Using
// line, and Label1 shows the whole progress name with the bar at 50.
TEST(ProgressInterpreter, StandardOutputAndErrorKeepTheirOwnCutLines) {
    TProgressInterpreter interpreter(TJobKind::Extracting, 0, kTitle);
    std::string header = "Extracting 2 files (4096 bytes) to C:\\out\\\r\n";
    std::string progress = JobLine("Extracting", "a.txt", " 50") + "\r";
    interpreter.Feed(header.data(), header.size(), 1);
    interpreter.Feed(progress.data(), 20, 2);
    std::string using_ = "Using zlib inflate\r\n";
    interpreter.Feed(using_.data(), using_.size(), 2, true);
    interpreter.Feed(progress.data() + 20, progress.size() - 20, 2);
    EXPECT_EQ(interpreter.JobTotalBytes(), 4096);
    EXPECT_EQ(interpreter.Display().StatusText, L"Using zlib inflate");
    // The label starts in the blank column just before the name, so it reads " a.txt" padded to
    // 59.
    EXPECT_EQ(interpreter.Display().Label1, Padded(L" a.txt", 59));
    EXPECT_EQ(interpreter.Display().ProgressBar2, 50);
}

TEST(ProgressInterpreter, TheGivenSizeBoundsTheText) {
    // Exactly the bytes given, no terminator: the sanitizer sees any read past them.
    std::string text = "Using one\r\nERROR: Archive requires a password";
    std::vector<char> buffer(text.begin(), text.end());
    TProgressInterpreter interpreter(TJobKind::Testing, 0, kTitle);
    // The first 11 bytes are exactly "Using one" and its CR LF, a whole line that sets the status
    // and gives no effect.
    EXPECT_TRUE(interpreter.Feed(buffer.data(), 11, 1).empty());
    EXPECT_EQ(interpreter.Display().StatusText, L"Using one");
    // The rest arrives without a line break: it is read when the child ends.
    EXPECT_TRUE(interpreter.Feed(buffer.data() + 11, buffer.size() - 11, 1).empty());
    // ChildEnded reads the rest, which has no line break, as a last line; its "ERROR:" gives the
    // error box and the close.
    EXPECT_EQ(
        Copy(interpreter.ChildEnded(1, 2)),
        (std::vector<Effect>{{Kind::ShowErrorBox, L"ERROR: Archive requires a password"}, {Kind::CloseWindow, L""}}));
}

TEST(ProgressInterpreter, ChildEndingWithoutAnEndLine) {
    // The adding transcript up to its completion line, then the archiver killed from outside.
    std::string text = Fixture("adding.txt");
    // Cuts just before the first "Completed", so no completion line is ever read.
    text.resize(text.find("Completed"));
    TProgressInterpreter interpreter(TJobKind::Adding, 0, kTitle);
    EXPECT_TRUE(FeedLineBySecond(interpreter, text).empty());
    EXPECT_FALSE(interpreter.Display().Finished);
    // An exit with no end line read gives an error box naming the exit code, then a close. The job
    // counts as finished, but the button stays Cancel.
    EXPECT_EQ(Copy(interpreter.ChildEnded(1, 20)),
              (std::vector<Effect>{{Kind::ShowErrorBox, L"UHARC ended unexpectedly (exit code 1)."},
                                   {Kind::CloseWindow, L""}}));
    EXPECT_TRUE(interpreter.Display().Finished);
    EXPECT_EQ(interpreter.Display().Button2Caption, L"Cancel");

    TProgressInterpreter crashed(TJobKind::Testing, 0, kTitle);
    // This exit code appears in hexadecimal with a 0x prefix, where exit code 1 appeared in
    // decimal.
    EXPECT_EQ(Copy(crashed.ChildEnded(0xC0000005u, 0)).front().text,
              L"UHARC ended unexpectedly (exit code 0xC0000005).");

    // A completion line without its line break still completes the job.
    TProgressInterpreter lastLine(TJobKind::Extracting, 0, kTitle);
    std::string completed = "Completed 1 file, 5 bytes extracted";
    // Without a line break the completion line is held back, and the job finishes only when
    // ChildEnded reads it.
    lastLine.Feed(completed.data(), completed.size(), 1);
    EXPECT_FALSE(lastLine.Display().Finished);
    EXPECT_EQ(Copy(lastLine.ChildEnded(0, 1)),
              (std::vector<Effect>{{Kind::JobCompleted, L""}, {Kind::CloseAtEnd, L""}}));
}

// One step of an edge case: a line fed at an elapsed second.
struct Step {
    std::int32_t second;
    std::string line;
};

// A named case of lines fed through Aggiorna at given seconds, with the effects of its last step
// and an optional check of the final state.
struct EdgeCase {
    const char* name;
    TJobKind kind;
    std::vector<Step> steps;
    // Effects of the last step.
    std::vector<Effect> effects;
    std::function<void(const TProgressInterpreter&)> check;
};

// An adding header carrying an item count and a byte total in brackets; the "ratio" case below
// feeds it at second 1.
const std::string kHeader = "Adding 3 items (15666901 bytes)              pct   processed      packed  ratio";
// A progress line at 50% with 1048576 processed and 524288 packed and a ratio of 45.6; 524288
// bytes show as "512 Kb".
const std::string kHalf = AddingLine("half.bin", " 50", "1048576", "524288", "45.6");
// The end of the crash error text: a closing quote after the quoted line, a CR, then a fixed
// message.
const std::wstring kCrashTail =
    L"\"\rDravik : This Error is generated by a CRC Failure in Archive! Restore a backup ;-)";

TEST(ProgressInterpreter, EdgeCases) {
    const EdgeCase cases[] = {
        {"first second dropped",
         TJobKind::Adding,
         {{0, kHalf}},
         {},
         [](const TProgressInterpreter& i) {
             // A line at second 0 is not shown, and the display revision stays 0.
             EXPECT_EQ(i.Display().Label1, L"Searching And Analysing Files . . .");
             EXPECT_EQ(i.Display().ProgressBar2, 0);
             EXPECT_EQ(i.Display().Revision, 0u);
         }},
        {"one update per elapsed second",
         TJobKind::Adding,
         {{1, AddingLine("one", " 10", "1", "1", "10.0")},
          {1, AddingLine("two", " 20", "2", "2", "20.0")},
          {2, AddingLine("three", " 30", "3", "3", "30.0")},
          {2, AddingLine("four", " 40", "4", "4", "40.0")}},
         {},
         [](const TProgressInterpreter& i) {
             // Only the first line in each second is shown: "three" at second 2 replaces "one",
             // while "two" and "four" are dropped. Label4 shows 3 bytes against the starting total
             // of 777.
             EXPECT_EQ(TrimView(i.Display().Label1), L"three");
             EXPECT_EQ(i.Display().ProgressBar2, 30);
             EXPECT_EQ(i.Display().Label4, L"Processed : 3 bytes of 777 bytes");
         }},
        {"blank percentage keeps bar, remaining and total",
         TJobKind::Adding,
         {{10, kHalf}, {11, AddingLine("blank.bin", "   ", "1048576", "524288", "45.6")}},
         {},
         [](const TProgressInterpreter& i) {
             // A blank percentage is shown as read in the label, the caption and the title. The
             // bar stays at 50, and remaining and total keep the values from second 10 (10 s at
             // 50%: 20 in all, 10 left), while elapsed moves to 11.
             const TProgressDisplay& d = i.Display();
             EXPECT_EQ(TrimView(d.Label1), L"blank.bin");
             EXPECT_EQ(d.Label3, L"   %");
             EXPECT_EQ(d.Caption, L"Dravik is Adding . . .    %");
             EXPECT_EQ(d.ApplicationTitle, L"Dravik (   %)");
             EXPECT_EQ(d.ProgressBar2, 50);
             EXPECT_EQ(d.ProgressBar3, 22);
             EXPECT_EQ(d.Label2, L"Elapsed 00:00:11");
             EXPECT_EQ(d.Label7, L"Remaining 00:00:10");
             EXPECT_EQ(d.Label8, L"Total 00:00:20");
         }},
        {"0% sets the bar, keeps remaining and total",
         TJobKind::Extracting,
         {{1, "Extracting 1 file (10 bytes) to C:\\x\\"},
          {10, JobLine("Extracting", "a", " 50")},
          {12, JobLine("Extracting", "b", "  0")}},
         {},
         [](const TProgressInterpreter& i) {
             // A 0% line sets the bar to 0 but gives no new estimate. The estimate is elapsed *
             // 100 / percentage, so remaining and total stay at those from the 50% line at second
             // 10.
             EXPECT_EQ(i.Display().ProgressBar2, 0);
             EXPECT_EQ(i.Display().Label3, L"  0%");
             EXPECT_EQ(i.Display().Label2, L"Elapsed 00:00:12");
             EXPECT_EQ(i.Display().Label7, L"Remaining 00:00:10");
             EXPECT_EQ(i.Display().Label8, L"Total 00:00:20");
         }},
        {"30 s at 25%",
         TJobKind::Testing,
         {{1, "Testing 1 file (10 bytes) C:\\a.uha"}, {30, JobLine("Testing", "a", " 25")}},
         {},
         [](const TProgressInterpreter& i) {
             // 30 * 100 / 25 = 120 seconds in all, so 90 remain. The percentage field " 25" brings
             // its own blank after the testing caption's dots.
             EXPECT_EQ(i.Display().Label7, L"Remaining 00:01:30");
             EXPECT_EQ(i.Display().Label8, L"Total 00:02:00");
             EXPECT_EQ(i.Display().Label1, Padded(L"a", 60));
             EXPECT_EQ(i.Display().Caption, L"Dravik is Testing . . . 25%");
         }},
        {"ratio 45.6 at 50% gives 22",
         TJobKind::Adding,
         {{1, kHalf}},
         {},
         [](const TProgressInterpreter& i) {
             // The packed bar is the ratio without its point, times the percentage, divided by
             // 1000: 456 * 50 / 1000 = 22.
             EXPECT_EQ(i.Display().ProgressBar3, 22);
             EXPECT_EQ(i.Display().Label6, L"Ratio : 45.6%");
             EXPECT_EQ(i.Display().Label5, L"Packed : 512 Kb");
         }},
        {"a ratio that is no integer without its point leaves the packed bar",
         TJobKind::Adding,
         {{1, kHalf}, {2, AddingLine("x", " 60", "10", "5", "4x.6")}},
         {},
         [](const TProgressInterpreter& i) {
             // "4x.6" without its point is no integer, so the packed bar keeps its 22 from the
             // earlier line, while the ratio label and the main bar still update.
             EXPECT_EQ(i.Display().ProgressBar3, 22);
             EXPECT_EQ(i.Display().Label6, L"Ratio : 4x.6%");
             EXPECT_EQ(i.Display().ProgressBar2, 60);
         }},
        {"ratio header whenever it comes",
         TJobKind::Adding,
         {{1, kHeader},
          {2, kHalf},
          {3, "Adding 9 items (2048 bytes)                  pct   processed      packed  ratio"}},
         {},
         [](const TProgressInterpreter& i) {
             // The adding header read at second 3 still replaces the total, 2048 here. Label4 was
             // set at second 2 against the first header's total, 15666901 bytes, that is 14.941
             // Mb.
             EXPECT_EQ(i.JobTotalBytes(), 2048);
             EXPECT_EQ(TrimView(i.Display().Label1), L"half.bin"); // a header is never shown
             EXPECT_EQ(i.Display().Label4, L"Processed : 1 Mb of 14.941 Mb");
         }},
        {"only the first Extracting line is the header",
         TJobKind::Extracting,
         {{1, JobLine("Extracting", "first.txt", " 10")},
          {2, "Extracting 2 files (4096 bytes) to C:\\out\\"},
          {3, JobLine("Extracting", "third.txt", " 30")}},
         {},
         [](const TProgressInterpreter& i) {
             EXPECT_EQ(i.JobTotalBytes(), 777); // neither line served as a header
             EXPECT_EQ(TrimView(i.Display().Label1), L"third.txt");
         }},
        {"a header line is a progress line once the header came",
         TJobKind::Extracting,
         {{1, "Extracting 2 files (4096 bytes) to C:\\out\\"}, {2, "Extracting 5 files (9999 bytes) to C:\\out\\"}},
         {},
         [](const TProgressInterpreter& i) {
             // The second header-shaped line is read as progress. Its text from column 11 fills
             // Label1, and its empty percentage field leaves Label3 with just the sign.
             EXPECT_EQ(i.JobTotalBytes(), 4096);
             EXPECT_EQ(i.Display().Label1, L" 5 files (9999 bytes) to C:\\out\\");
             EXPECT_EQ(i.Display().Label3, L"%");
         }},
        {"ERROR: ends the job with the whole line",
         TJobKind::Extracting,
         {{1, "  ERROR: Archive requires a password"}},
         {{Kind::ShowErrorBox, L"  ERROR: Archive requires a password"}, {Kind::CloseWindow, L""}},
         [](const TProgressInterpreter& i) { EXPECT_TRUE(i.Display().Finished); }},
        {"ERROR:x, lower case and a later ERROR: are no error lines",
         TJobKind::Adding,
         {{1, "ERROR:x bad"}, {1, "error: bad"}, {1, "Error: bad"}, {1, "note ERROR: bad"}},
         {},
         [](const TProgressInterpreter& i) { EXPECT_FALSE(i.Display().Finished); }},
        {"divide by zero after Using is the banner",
         TJobKind::Testing,
         {{1, "Using divide by zero"}},
         {},
         [](const TProgressInterpreter& i) {
             // "divide by zero" after "Using" is plain status text, and the job goes on.
             EXPECT_EQ(i.Display().StatusText, L"Using divide by zero");
             EXPECT_FALSE(i.Display().Finished);
         }},
        {"divide by zero after ERROR: is the error line",
         TJobKind::Testing,
         {{1, "ERROR: divide by zero"}},
         {{Kind::ShowErrorBox, L"ERROR: divide by zero"}, {Kind::CloseWindow, L""}},
         nullptr},
        {"divide by zero after Adding, Extracting and Testing",
         TJobKind::Testing,
         {{1, "Testing 1 file (5 bytes) divide by zero"},
          {2, "Testing divide by zero"},
          {3, "Extracting divide by zero"},
          {4, "Adding divide by zero"}},
         {},
         [](const TProgressInterpreter& i) {
             // "divide by zero" in header or progress lines of these verbs does not end the job,
             // and the header still sets the total to 5.
             EXPECT_FALSE(i.Display().Finished);
             EXPECT_EQ(i.JobTotalBytes(), 5);
         }},
        {"divide by zero in an adding completion line",
         TJobKind::Adding,
         {{1, "Completed 1 item divide by zero"}},
         {{Kind::JobCompleted, L""}, {Kind::CloseAtEnd, L""}},
         nullptr},
        {"divide by zero in an extracting completion line",
         TJobKind::Extracting,
         {{1, "Completed 1 file divide by zero"}},
         {{Kind::JobCompleted, L""},
          {Kind::CloseAtEnd, L""},
          {Kind::ShowErrorBox, L"UHARC 0.4b Error : \"Completed 1 file divide by zero" + kCrashTail},
          {Kind::CloseWindow, L""}},
         [](const TProgressInterpreter& i) { EXPECT_EQ(i.Display().Button2Caption, L"Close"); }},
        {"divide by zero in a testing completion line",
         TJobKind::Testing,
         {{1, "Completed 1 file divide by zero"}},
         {{Kind::JobCompleted, L""},
          {Kind::ShowInfoBox, L"Testing Archive Successfully!"},
          {Kind::CloseAtEnd, L""},
          {Kind::ShowErrorBox, L"UHARC 0.4b Error : \"Completed 1 file divide by zero" + kCrashTail},
          {Kind::CloseWindow, L""}},
         nullptr},
        {"divide by zero in any other line is the crash",
         TJobKind::Extracting,
         {{1, " Runtime error 200: divide by zero at 0040"}},
         {{Kind::ShowErrorBox, L"UHARC 0.4b Error : \" Runtime error 200: divide by zero at 0040" + kCrashTail},
          {Kind::CloseWindow, L""}},
         [](const TProgressInterpreter& i) { EXPECT_TRUE(i.Display().Finished); }},
        {"Divide by zero in other letters is no crash",
         TJobKind::Extracting,
         {{1, "Divide By Zero"}},
         {},
         [](const TProgressInterpreter& i) { EXPECT_FALSE(i.Display().Finished); }},
        {"lines after the finish are ignored",
         TJobKind::Adding,
         {{1, "Completed 1 item"}, {5, "ERROR: late"}, {6, kHalf}, {7, "Using late"}, {8, "x divide by zero"}},
         {},
         [](const TProgressInterpreter& i) {
             // After the completion at second 1, later lines change nothing: no error box, no
             // status, and the time labels keep second 1.
             EXPECT_EQ(i.Display().Label3, L"100%");
             EXPECT_EQ(i.Display().StatusText, L"");
             EXPECT_EQ(i.Display().Label2, L"Elapsed : 00:00:01");
         }},
        {"blank and control-only lines are ignored",
         TJobKind::Adding,
         {{1, "   "}, {1, "\t\x01 "}, {1, ""}},
         {},
         [](const TProgressInterpreter& i) { EXPECT_EQ(i.Display().Revision, 0u); }},
        {"bad byte columns: name and percentage still show",
         TJobKind::Adding,
         {{1, kHalf}, {2, AddingLine("bad.bin", " 70", "12x", "", "45.6")}},
         {},
         [](const TProgressInterpreter& i) {
             // Unreadable byte fields leave Processed and Packed at the earlier line's values, 1
             // Mb and 512 Kb, still against the total of 777. Name, percentage, packed bar and
             // elapsed update.
             const TProgressDisplay& d = i.Display();
             EXPECT_EQ(TrimView(d.Label1), L"bad.bin");
             EXPECT_EQ(d.Label3, L" 70%");
             EXPECT_EQ(d.ProgressBar2, 70);
             EXPECT_EQ(d.Label4, L"Processed : 1 Mb of 777 bytes");
             EXPECT_EQ(d.Label5, L"Packed : 512 Kb");
             EXPECT_EQ(d.ProgressBar3, 31); // 456 * 70 / 1000
             EXPECT_EQ(d.Label2, L"Elapsed 00:00:02");
         }},
        {"short and bad headers are skipped, later lines still read",
         TJobKind::Adding,
         {{1, At({{1, "Adding 3 items"}, {75, "ratio"}})},
          {1, At({{1, "Adding x items (100 bytes)"}, {75, "ratio"}})},
          {1, At({{1, "Adding 3 items (1e3 bytes)"}, {75, "ratio"}})},
          {1, At({{1, "Adding 3 items ( bytes)"}, {75, "ratio"}})},
          {1, At({{1, "Adding 3 items (99999999999999999999 bytes)"}, {75, "ratio"}})},
          {2, kHalf}},
         {},
         [](const TProgressInterpreter& i) {
             // A header with no byte part, a non-numeric count, a byte count that is not a plain
             // integer, an empty byte count or one too large for 64 bits each leaves the total at
             // 777. The progress line at second 2 is still shown.
             EXPECT_EQ(i.JobTotalBytes(), 777);
             EXPECT_EQ(TrimView(i.Display().Label1), L"half.bin");
         }},
        {"a completion line with bad byte columns still completes",
         TJobKind::Adding,
         {{1, kHalf},
          {2,
           At({{1, "Completed 1 item"}, {46, "100"}, {49, "%"}, {50, "lots"}, {62, "some"}, {75, "25.5"}, {79, "%"}})}},
         {{Kind::JobCompleted, L""}, {Kind::CloseAtEnd, L""}},
         [](const TProgressInterpreter& i) {
             // The completion still finishes the job and shows its ratio, while the byte labels
             // keep the last progress line's values.
             EXPECT_EQ(i.Display().Label4, L"Processed : 1 Mb of 777 bytes");
             EXPECT_EQ(i.Display().Label6, L"Ratio : 25.5%");
             EXPECT_TRUE(i.Display().Finished);
         }},
        {"a percentage with blanks on its right is none",
         TJobKind::Adding,
         {{1, kHalf}, {2, AddingLine("x", "7  ", "1", "1", "01.0")}},
         {},
         [](const TProgressInterpreter& i) {
             // "7  " with blanks on its right is no percentage, so the bar stays at 50; Label3
             // still shows the field as read.
             EXPECT_EQ(i.Display().ProgressBar2, 50);
             EXPECT_EQ(i.Display().Label3, L"7  %");
         }},
        {"a completion word in lower case is nothing",
         TJobKind::Testing,
         {{1, "completed 3 files"}},
         {},
         [](const TProgressInterpreter& i) { EXPECT_FALSE(i.Display().Finished); }},
    };
    // Only the effects of each case's last step are kept, since every step overwrites them.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case starts with a total of 777, which is where the "of 777 bytes" texts come
        // from.
        TProgressInterpreter interpreter(c.kind, 777, kTitle);
        std::vector<Effect> effects;
        for (const auto& step : c.steps)
            effects = Copy(interpreter.Aggiorna(step.line, step.second));
        EXPECT_EQ(effects, c.effects);
        if (c.check)
            c.check(interpreter);
    }
}

// A ',' decimal separator and a custom decoder are passed in. Every text field read from the line
// goes through the decoder, and the angle brackets show its exact bytes. The total of 1572864
// bytes, which is computed, shows as "1,5 Mb" with the given separator.
TEST(ProgressInterpreter, TheDecoderAndTheDecimalSeparatorAreTheWindows) {
    // The window decodes the system code page; here a decoder that marks what it was given.
    auto decoder = [](std::string_view bytes, std::wstring& text) { text = L"<" + Wide(bytes) + L">"; };
    TProgressInterpreter interpreter(TJobKind::Adding, 1572864, kTitle, L',', decoder);
    interpreter.Aggiorna(kHalf, 1);
    const TProgressDisplay& d = interpreter.Display();
    // The name field arrives with all its padding up to the percentage column, and the percentage
    // and ratio fields are decoded without their % signs.
    EXPECT_EQ(d.Label1, L"<half.bin                        >");
    EXPECT_EQ(d.Label3, L"< 50>%");
    EXPECT_EQ(d.Label6, L"Ratio : <45.6>%");
    EXPECT_EQ(d.Label4, L"Processed : 1 Mb of 1,5 Mb");
}
} // namespace
