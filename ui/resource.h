// Resource ids of the dialogs, the icon and the string table.
#pragma once

inline constexpr int IDM_ABOUTBOX = 0x0010;
inline constexpr int IDD_ABOUTBOX = 100;
inline constexpr int IDS_ABOUTBOX = 101;
inline constexpr int IDD_MAIN = 102;
inline constexpr int IDR_MAINFRAME = 128;

inline constexpr int IDC_IP_ADDRESS = 1000;
inline constexpr int IDC_QUERY_ONE = 1001;
inline constexpr int IDC_RESULT_LIST = 1003;
inline constexpr int IDC_BROWSER = 1004;
inline constexpr int IDC_CHOOSE_INPUT = 1005;
inline constexpr int IDC_INPUT_PATH = 1006;
inline constexpr int IDC_OUTPUT_PATH = 1007;
inline constexpr int IDC_CHOOSE_OUTPUT = 1008;
inline constexpr int IDC_QUERY_BATCH = 1009;

// Window-menu command that closes the window.
inline constexpr int SC_CLOSE = 0xF060;
