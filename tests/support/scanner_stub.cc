// A memory scanner for the run driver's tests on Windows: copies the
// answer in QUORIX32.ANS beside itself into the file named after /CF=.
#include <windows.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

int main(int argc, char** argv) {
  char self[MAX_PATH];
  const DWORD n = GetModuleFileNameA(nullptr, self, sizeof self);
  if (n == 0 || n >= sizeof self) return 1;
  std::string answer_file(self);
  answer_file = answer_file.substr(0, answer_file.find_last_of("\\/") + 1) + "QUORIX32.ANS";
  std::ifstream in(answer_file, std::ios::binary);
  std::stringstream answer;
  answer << in.rdbuf();
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "/CF=", 4) != 0) continue;
    std::ofstream out(argv[i] + 4, std::ios::binary | std::ios::trunc);
    out << answer.str();
    return out ? 0 : 1;
  }
  return 1;
}
