/*
 * Fixed texts of the about box and the status bar: the web and mail targets its links show and
 * open, the author and credit lines, and the status bar's short credit.
 */
#pragma once

// The product's addresses and the about box's texts.
inline constexpr wchar_t kProductWebPage[] = L"http://www.dravik.example/";
// The about box sizes both web labels to the wider of this and the upper address.
inline constexpr wchar_t kProductDownloadPage[] = L"http://uha.dravik.example/";
inline constexpr wchar_t kProductMail[] = L"info@dravik.example";
inline constexpr wchar_t kProductBugsMail[] = L"bugs@dravik.example";
inline constexpr wchar_t kProductAuthor[] = L"The Dravik developers";
inline constexpr wchar_t kCreditRights[] = L"Copyright (c) 2003 The Dravik developers";
inline constexpr wchar_t kCreditOwnership[] = L"Dravik is a trademark of its authors";
inline constexpr wchar_t kCreditArchiver[] = L"Compression by a UHARC 0.4 compatible archiver";
inline constexpr wchar_t kCreditTerms[] = L"Freeware: use it, share it, do not sell it";
// The status bar's fixed credit panel.
inline constexpr wchar_t kStatusCredit[] = L"Dravik (c) 2003";
