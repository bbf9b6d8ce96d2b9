#pragma once

// The priority lists of the dialogs and the progress window: items 0-3 shown as "Idle",
// "Normal", "High", "RealTime", standing for the redirector's priorities 1-4.
inline constexpr const wchar_t* kPriorityNames[] = {L"Idle", L"Normal", L"High", L"RealTime"};
inline constexpr int kRealTimeIndex = 3;
inline constexpr wchar_t kRealTimeQuestion[] = L"RealTime Priority Selected, Windows Could Crash!! Continue?";

// A list's item as the redirector's initial priority: Idle 1, Normal 2, High 3, RealTime 4.
int InitialPriorityFor(int priorityIndex);
// The progress window's item for an initial priority: 1 Idle (0), 2 Normal (1), 3 High (2),
// 4 RealTime (3); the default priority (0, or anything else) shows as Normal.
int ProgressPriorityIndexFor(int priority);
