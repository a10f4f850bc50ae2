/*
 * Builds a small program tree in a scratch directory for each row of a table and checks what
 * FindInstallLayout makes of it. A message file beside the program means a build tree, even when
 * the shared one exists too. With only the shared one the program counts as installed, and the
 * state directory string then decides the database directory.
 */
#include "shell/term/install_layout.h"

#include <gtest/gtest.h>

#include "tests/support/scratch_dir.h"

namespace {

struct LayoutCase {
  const char* name;
  const char* files;            // ';'-separated files under the scratch directory
  const char* state_directory;  // STATE_DIRECTORY, or null
  bool installed;
  const char* messages_dir;  // relative to the scratch directory
  const char* database_dir;  // absolute
};

TEST(InstallLayout, FromWhereTheMessageFileIs) {
  // Directories come back with one trailing slash: "/var/lib/sentrine-test" gains one, "/srv/a/"
  // keeps its own, and only the first entry of a ':' list counts.
  const LayoutCase cases[] = {
      {"build tree", "usr/bin/MESSAGES.DRV;usr/share/sentrine/MESSAGES.DRV", nullptr, false, "", ""},
      {"installed", "usr/share/sentrine/MESSAGES.DRV", nullptr, true, "usr/bin/../share/sentrine/",
       "/var/lib/sentrine/"},
      {"as a service", "usr/share/sentrine/MESSAGES.DRV", "/var/lib/sentrine-test", true,
       "usr/bin/../share/sentrine/", "/var/lib/sentrine-test/"},
      {"several state directories", "usr/share/sentrine/MESSAGES.DRV", "/srv/a/:/srv/b", true,
       "usr/bin/../share/sentrine/", "/srv/a/"},
      {"empty STATE_DIRECTORY", "usr/share/sentrine/MESSAGES.DRV", "", true, "usr/bin/../share/sentrine/",
       "/var/lib/sentrine/"},
      {"no message file anywhere", "usr/share/sentrine/README", nullptr, false, "", ""},
  };
  for (const LayoutCase& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    std::string files = c.files;
    // The last name ends at files.size(), so at becomes size + 1 and the loop stops: 26 for the 25
    // characters of "usr/share/sentrine/README".
    for (size_t at = 0; at <= files.size();) {
      size_t end = files.find(';', at);
      if (end == std::string::npos) end = files.size();
      dir.Write(files.substr(at, end - at), "x");
      at = end + 1;
    }
    dir.Write("usr/bin/sentrine", "program");
    InstallLayout layout = FindInstallLayout(dir.Native("usr/bin/"), "../share/sentrine", c.state_directory,
                                             "/var/lib/sentrine");
    EXPECT_EQ(layout.installed, c.installed);
    EXPECT_EQ(layout.messages_dir, c.installed ? dir.Native(c.messages_dir) : "");
    EXPECT_EQ(layout.database_dir, c.database_dir);
  }
}

}  // namespace
