/*
 * Finds each switch by plain substring search, so a match inside a longer word counts too.
 */
#include "shell/win32/show_switches.h"

#include <windows.h>

#include <cstring>

ShowSwitches ReadShowSwitches(const char* text, int given_show) {
  ShowSwitches s;
  s.start_show = given_show;
  s.result_show = given_show;
  s.lfs = std::strstr(text, "/!lfs") != nullptr;
  s.no_cancel = std::strstr(text, "/nocancel") != nullptr;
  // Has to come before "/show=min", which is a prefix of this form and would match it as well.
  if (std::strstr(text, "/show=minnoactive"))
    s.start_show = SW_SHOWMINNOACTIVE;
  else if (std::strstr(text, "/show=max"))
    s.result_show = SW_SHOWMAXIMIZED;
  else if (std::strstr(text, "/show=min"))
    s.start_show = SW_SHOWMINIMIZED;
  else if (std::strstr(text, "/show=hide"))
    s.start_show = SW_HIDE;
  return s;
}
