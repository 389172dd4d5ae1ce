// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
// Resource ids of the dialogs, the icon, the string table and the window-menu entry. Plain
// #defines: the Windows resource script (res/quarnel.rc) includes this file too.
#pragma once

#define IDM_ABOUTBOX 0x0010
#define IDD_ABOUTBOX 100
#define IDS_ABOUTBOX 101
#define IDD_MAIN 102
#define IDR_MAINFRAME 128

#define IDC_IP_ADDRESS 1000
#define IDC_QUERY_ONE 1001
#define IDC_RESULT_LIST 1003
#define IDC_BROWSER 1004
#define IDC_CHOOSE_INPUT 1005
#define IDC_INPUT_PATH 1006
#define IDC_OUTPUT_PATH 1007
#define IDC_CHOOSE_OUTPUT 1008
#define IDC_QUERY_BATCH 1009

// Texts that the resource script and the code share, in UTF-8: string 101, and the About
// box's notice line (also the version block's LegalCopyright).
#define QUARNEL_ABOUT_MENU_TEXT "关于 Quarnel(&A)..."
#define QUARNEL_NOTICE_TEXT "版权所有 (C) 2026 Quarnel 开发者"
