/*
 * Builds the sample tree in a scratch directory and runs the program on it, with C: leading to the
 * tree and D: to a separate directory for the databases. A test calls Create first to make the
 * databases, may change the tree with Infect, and then calls Verify to compare.
 */
#include "tests/term/sample_fixture.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "examples/sample/sample_tree.h"

const char kPassword[] = "/X=password1";

SampleFixture::SampleFixture() {
  EXPECT_EQ(WriteSample(dir_.path()), 1);
  mkdir(dir_.Native("db").c_str(), 0700);
}

std::vector<std::string> SampleFixture::Env(const std::vector<std::string>& extra) const {
  std::vector<std::string> env = {
      "SENTRINE_DRIVES=C=" + dir_.Native("c") + ";D=" + dir_.Native("db"),
      "SENTRINE_DISKS=0x80=" + dir_.Native("disk.img"),
      "SENTRINE_PATH=",
  };
  // Extra entries come last and are applied in order, so they override a default of the same name.
  env.insert(env.end(), extra.begin(), extra.end());
  return env;
}

std::vector<std::string> SampleFixture::Args(const std::vector<std::string>& more) {
  std::vector<std::string> args = {"/SIGN=D:\\FINGERP.SNF", "/RD=D:\\GENREP.SNR"};
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

Finished SampleFixture::Create(const std::vector<std::string>& more) const {
  std::vector<std::string> args = {"/CREATE", "/D=C:\\", kPassword};
  args.insert(args.end(), more.begin(), more.end());
  return RunWithoutTerminal(Args(args), Env(), path());
}

Finished SampleFixture::Verify(const std::vector<std::string>& more) const {
  std::vector<std::string> args = {kPassword};
  args.insert(args.end(), more.begin(), more.end());
  return RunWithoutTerminal(Args(args), Env(), path());
}

// The :: reaches the free function; the plain name would find this member.
void SampleFixture::Infect() const { EXPECT_EQ(::Infect(dir_.path()), 1); }
