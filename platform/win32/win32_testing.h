// A scratch tree that drive C: leads to for one test (through the back
// end's redirection), with a temporary directory in TMP.
#pragma once

#include <windows.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/fault_injection.h"
#include "platform/win32/drive_redirect.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/test_env.h"

class Win32Scene : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(dir.Native("c"));
    std::filesystem::create_directories(dir.Native("tmp"));
    SetDrives("C=" + dir.Native("c"));
    SetEnv("TMP", dir.Native("tmp"));
  }
  void TearDown() override {
    RedirectNothing();
    UnsetEnv("TMP");
    UnsetEnv("RWABS32_DISKS");
    UnsetEnv("RWABS32_GUARD");
    FaultReset();
  }
  // A file of the tree, by its path below C:\ with '/' separators.
  void Put(const std::string& rel, const std::string& bytes) { dir.Write("c/" + rel, bytes); }
  std::string Get(const std::string& rel) { return dir.Read("c/" + rel); }
  bool Has(const std::string& rel) { return std::filesystem::exists(dir.Native("c/" + rel)); }
  ScratchDir dir;
};
