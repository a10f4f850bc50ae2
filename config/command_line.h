// The process command line as one text, program name first, the way Win32
// hands it over. The front end stores it at start-up: the Win32 one passes
// GetCommandLineA(), a POSIX one its argument vector, which is joined here.
#pragma once

#include <string>

// Stores the whole command line (program name included).
void SetProcessCommandLine(const char* text);
// Stores argv re-joined by JoinCommandLine.
void SetProcessCommandLine(int argc, const char* const* argv);
// The stored command line; empty when none was stored.
const char* ProcessCommandLine();

// argv joined with single blanks so that the switch parser reads what the
// user meant, one argument one word: the program name is wrapped in double
// quotes. A switch argument ("/NAME=value" or "/NAME:value") whose value
// holds a blank (space, tab, newline) or a "/" has the value quoted, so that
// "/REPORT=a b.txt" becomes /REPORT="a b.txt" and "/INI=/etc/s.ini" keeps
// its native path; any other argument holding a blank is quoted whole. An
// argument holding a double quote is passed on unchanged (it carries its own
// quoting); an empty one becomes "".
std::string JoinCommandLine(int argc, const char* const* argv);

// The part of a command line after the program name (a double quote toggles
// quoting, a space outside quotes ends the name) and the spaces after it.
const char* SkipProgramName(const char* command_line);
