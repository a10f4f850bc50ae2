/* Makes a deterministic tree of files for the engine benchmark.
 *
 *   bench_mktree DIR N [small]
 *
 * N files in directories of about 40 files, two levels deep (D000/S00/...),
 * named F<number>.<ext>. About 40% carry an extension the default list
 * selects (EXE, DLL, COM, SYS, BAT, OVL, FON, BIN), the others are data
 * (TXT, DAT, HLP, INI, LOG, BMP, DOC, H). Sizes are spread evenly on a log
 * scale from 64 bytes to 512 KiB (about 58 KiB on average), or with "small"
 * from 1 to 8 KiB. Contents and sizes come from a fixed seed: the same
 * arguments always give the same tree. DIR must not exist yet. */
#include <errno.h>
#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/types.h>

static uint64_t state = 0x9E3779B97F4A7C15ull;

static uint64_t next(void) {
  /* xorshift64* */
  state ^= state >> 12;
  state ^= state << 25;
  state ^= state >> 27;
  return state * 0x2545F4914F6CDD1Dull;
}

static double uniform(void) { return (double)(next() >> 11) / 9007199254740992.0; }

struct kind {
  const char* ext;
  int weight; /* per thousand */
};

static const struct kind kinds[] = {
    {"EXE", 120}, {"DLL", 150}, {"COM", 30}, {"SYS", 40}, {"BAT", 20}, {"OVL", 10}, {"FON", 10}, {"BIN", 20},
    {"TXT", 150}, {"DAT", 120}, {"HLP", 60},  {"INI", 60}, {"LOG", 60}, {"BMP", 50}, {"DOC", 40}, {"H", 60},
};

static const char* pick_extension(void) {
  int r = (int)(next() % 1000);
  for (size_t i = 0; i < sizeof kinds / sizeof kinds[0]; ++i) {
    if (r < kinds[i].weight) return kinds[i].ext;
    r -= kinds[i].weight;
  }
  return "DAT";
}

static int make_dir(const char* path) { return mkdir(path, 0755) == 0 || errno == EEXIST; }

int main(int argc, char** argv) {
  if (argc < 3) {
    fprintf(stderr, "usage: %s DIR N [small]\n", argv[0]);
    return 2;
  }
  const char* root = argv[1];
  const long n = atol(argv[2]);
  const int small = argc > 3 && strcmp(argv[3], "small") == 0;
  const double lo = small ? 1024 : 64, hi = small ? 8192 : 512 * 1024;
  if (mkdir(root, 0755) != 0) {
    perror(root);
    return 1;
  }
  static unsigned char block[1 << 16];
  char path[4096];
  for (long i = 0; i < n; ++i) {
    const long dir = i / 40;
    if (i % 40 == 0) {
      snprintf(path, sizeof path, "%s/D%03ld", root, dir / 100);
      if (!make_dir(path)) return 1;
      snprintf(path, sizeof path, "%s/D%03ld/S%02ld", root, dir / 100, dir % 100);
      if (!make_dir(path)) return 1;
    }
    const char* ext = pick_extension();
    const unsigned long size = (unsigned long)exp(log(lo) + uniform() * (log(hi) - log(lo)));
    snprintf(path, sizeof path, "%s/D%03ld/S%02ld/F%06ld.%s", root, dir / 100, dir % 100, i, ext);
    FILE* f = fopen(path, "wb");
    if (!f) {
      perror(path);
      return 1;
    }
    unsigned long left = size;
    int first = 1;
    while (left > 0) {
      const size_t piece = left < sizeof block ? (size_t)left : sizeof block;
      for (size_t j = 0; j < piece; j += 8) {
        const uint64_t v = next();
        memcpy(block + j, &v, piece - j < 8 ? piece - j : 8);
      }
      /* Programs start as programs do. */
      if (first && piece >= 2 && strcmp(ext, "EXE") == 0) {
        block[0] = 'M';
        block[1] = 'Z';
      }
      first = 0;
      if (fwrite(block, 1, piece, f) != piece) {
        perror(path);
        fclose(f);
        return 1;
      }
      left -= piece;
    }
    if (fclose(f) != 0) {
      perror(path);
      return 1;
    }
  }
  return 0;
}
