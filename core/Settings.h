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

// The compression options line with its password switch ( -pw"...", always last) taken out.
struct OptionsAndPassword {
    std::wstring options;
    std::wstring password;
    bool hasPassword = false;
};
OptionsAndPassword SplitPasswordSwitch(std::wstring_view line);
// The inverse: options followed by the password switch, or the options alone when the password is empty.
std::wstring JoinPasswordSwitch(std::wstring_view options, std::wstring_view password);
