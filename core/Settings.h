#pragma once

// The rules of the settings store that need no registry: how its texts read as numbers and truth
// values, the recent items' captions, and the saved compression line's password switch.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// A whole number: an optional sign and decimal digits, nothing else, within 32 bits.
std::optional<std::int32_t> ParseSettingNumber(std::wstring_view text);
// "-1" and "0" as stored, any other whole number (not zero is true), and "True"/"False" in any case.
std::optional<bool> ParseSettingTruth(std::wstring_view text);
// The conversion errors' texts, shown in the general error box.
std::wstring NotANumberMessage(std::wstring_view text);
std::wstring NotATruthMessage(std::wstring_view text);

// "2. backup.uha" for slot 2 holding C:\Saves\backup.uha.
std::wstring RecentCaption(int slot, std::wstring_view path);

// The compression options line with its password switch ( -pw"..., always last) cut off, closed
// or not: what may be stored in clear.
std::wstring WithoutPasswordSwitch(std::wstring_view line);

// The compression dialog's saved default: the option line, without a password switch, for the
// value "CommandLine", and the password as typed (empty for none), kept apart and protected.
struct SavedCommandLine {
    std::wstring commandLine;
    std::wstring password;
};
