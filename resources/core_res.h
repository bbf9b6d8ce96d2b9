#pragma once

// Identifiers of the core's dialogs (range 1000-1999).
#define IDD_INPUTBOX 1000
#define IDC_INPUTBOX_PROMPT 1001
#define IDC_INPUTBOX_EDIT 1002
#define IDD_ASKCHOICE 1010
#define IDC_ASKCHOICE_TEXT 1011
#define IDC_ASKCHOICE_ICON 1012
#define IDC_ASKCHOICE_FIRST 1020
