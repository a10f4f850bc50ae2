// The switch table: every switch the program knows, the token that names it
// and what kind of word must follow it to become its value.
#pragma once

#include <cstdint>

typedef std::int32_t TOKEN_VAL;

// value_kind of a row: only 0 (a flag) and 3 (takes a value) are used.
enum VALUE_KIND { VALUE_NONE = 0, VALUE_WORD = 3 };

struct SYM_ENTRY {
  const char* text;  // "/CREATE", "/D=", ...; null in the end row
  TOKEN_VAL token;   // synonyms share a token
  std::int32_t value_kind;
};

// Tokens in table order. Rows 43 and 44 ("/CREATE", "/AUTOMAKE") share
// TOKEN_CREATE, so from "/NOPSW" on a token is one less than its row.
enum PARAM_TOKEN : TOKEN_VAL {
  TOKEN_WW = 0,
  TOKEN_WHOLESUM,
  TOKEN_DES,
  TOKEN_SIZES,
  TOKEN_CRC,
  TOKEN_NC,
  TOKEN_FR,
  TOKEN_NM,
  TOKEN_SYSTEM,
  TOKEN_EXTERROR,
  TOKEN_SIGN,
  TOKEN_FS,
  TOKEN_FPRINT,
  TOKEN_FF,
  TOKEN_RD,
  TOKEN_PRINTOUT,
  TOKEN_P,
  TOKEN_NETVOL,
  TOKEN_D,
  TOKEN_IGNORE,
  TOKEN_EXCLUDE_FILE,  // "/EXCLUDE="
  TOKEN_EXCLUDE,       // "/EXCLUDE"
  TOKEN_BADLIST,
  TOKEN_REPORT_FILE,  // "/REPORT="
  TOKEN_REPORT,       // "/REPORT"
  TOKEN_X,
  TOKEN_Q,
  TOKEN_QUIET,
  TOKEN_L,
  TOKEN_LOUD,
  TOKEN_NT,
  TOKEN_TURBO,
  TOKEN_NOBOOT,
  TOKEN_B,
  TOKEN_NOPART,
  TOKEN_BEEP,
  TOKEN_BIGBEEP,
  TOKEN_N,
  TOKEN_HELP,  // "/?"
  TOKEN_REPAIR,
  TOKEN_DOS,
  TOKEN_NOCOMPAN,
  TOKEN_INI,
  TOKEN_CREATE,  // "/CREATE" and "/AUTOMAKE"
  TOKEN_NOPSW,
  TOKEN_IVN,  // "/!IVN"
  TOKEN_EXE,
  TOKEN_START,
  TOKEN_END,
  TOKEN_ENTRY,
  TOKEN_FE,
  TOKEN_DEBUG,
  TOKEN_HWND,
  TOKEN_T,
  TOKEN_LFS,  // "/!LFS"
  TOKEN_SHOW,
  TOKEN_NOCANCEL,
  TOKEN_ALERTMSG,
  TOKEN_EXECFILES,
  TOKEN_NOSTRONG,
  TOKEN_TABLE_END  // token of the end row
};

const int PARAM_TABLE_ROWS = 61;  // without the end row

// 61 rows and the end row (text null, token TOKEN_TABLE_END).
extern const SYM_ENTRY param_table[PARAM_TABLE_ROWS + 1];
