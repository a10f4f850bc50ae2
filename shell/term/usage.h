// The text of "--help", "-h" and "/?".
#pragma once

#include <string>

// database_dir: where the databases are kept by default (an installed
// program's state directory), or empty for a program that keeps them
// beside itself.
std::string UsageText(const std::string& database_dir);
