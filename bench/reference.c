/* The single-threaded reference reading of the engine benchmark: what a
 * walk in the default mode must read at the least, and nothing more.
 *
 *   bench_reference MODE DIR
 *
 * It walks DIR depth-first and selects files by the default extension list
 * (BIN COM EXE OV? SYS XTP APP DLL FON 386 BAT PIF NLM, case ignored).
 *   fl            each selected file: open, size, its first and last 4096
 *                 bytes (all of a file of at most 8192 bytes), close
 *   default       fl, and one more whole reading of each COM and EXE file
 *                 (the repair database's whole-file checksum)
 *   fl+sizes,     the same, and a status query of every file not selected
 *   default+sizes (the walk's percentage adds up the size of every file,
 *                 and a POSIX listing gives none)
 *   whole         each selected file read whole, once (what a run with
 *                 strong digests must read)
 *   whole+sha     the same, and the SHA-256 of every byte read (libcrypto):
 *                 the hashing limit; with THREADS (a third argument) the
 *                 files the walk lists are read and hashed by that many
 *                 threads
 * It prints the files selected and the bytes read. */
#define _GNU_SOURCE
#include <ctype.h>
#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <openssl/evp.h>
#include <pthread.h>
#include <unistd.h>

static int whole_com_exe;
static int whole_all;
static int sha;
static int threads = 1;
static int sizes;
static unsigned long selected;
static unsigned long long bytes_read;
static unsigned char buffer[1 << 18];

static int selects(const char* ext) {
  static const char* const list[] = {"BIN", "COM", "EXE", "OV?", "SYS", "XTP", "APP",
                                     "DLL", "FON", "386", "BAT", "PIF", "NLM"};
  char up[8];
  size_t n = strlen(ext);
  if (n == 0 || n > 3) return 0;
  for (size_t i = 0; i <= n; ++i) up[i] = (char)toupper((unsigned char)ext[i]);
  for (size_t i = 0; i < sizeof list / sizeof list[0]; ++i) {
    const char* p = list[i];
    size_t j = 0;
    for (; p[j] && up[j]; ++j)
      if (p[j] != '?' && p[j] != up[j]) break;
    if (p[j] == 0 && up[j] == 0) return 1;
  }
  return 0;
}

/* Reads fd whole into buf (size bytes), hashing it when asked; the bytes read. */
static unsigned long long read_whole(int fd, unsigned char* buf, size_t size) {
  unsigned long long total = 0;
  EVP_MD_CTX* ctx = sha ? EVP_MD_CTX_new() : NULL;
  if (ctx) EVP_DigestInit_ex(ctx, EVP_sha256(), NULL);
  for (;;) {
    ssize_t got = read(fd, buf, size);
    if (got <= 0) break;
    if (ctx) EVP_DigestUpdate(ctx, buf, (size_t)got);
    total += (unsigned long long)got;
  }
  if (ctx) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    EVP_DigestFinal_ex(ctx, digest, &n);
    EVP_MD_CTX_free(ctx);
  }
  return total;
}

/* Files listed for the reading threads. */
static char** listed;
static size_t listed_n, listed_room;
static size_t next_listed;
static pthread_mutex_t listed_lock = PTHREAD_MUTEX_INITIALIZER;

/* The path of the directory being walked. */
static char walk_path[4096];

static void list_file(const char* name) {
  if (listed_n == listed_room) {
    listed_room = listed_room ? 2 * listed_room : 4096;
    listed = realloc(listed, listed_room * sizeof *listed);
    if (!listed) exit(1);
  }
  size_t n = strlen(walk_path) + 1 + strlen(name) + 1;
  char* path = malloc(n);
  if (!path) exit(1);
  snprintf(path, n, "%s/%s", walk_path, name);
  listed[listed_n++] = path;
}

static void* reader(void* arg) {
  unsigned long long* bytes = arg;
  unsigned char* buf = malloc(1 << 18);
  for (;;) {
    pthread_mutex_lock(&listed_lock);
    size_t i = next_listed++;
    pthread_mutex_unlock(&listed_lock);
    if (i >= listed_n) break;
    int fd = open(listed[i], O_RDONLY | O_CLOEXEC);
    if (fd < 0) continue;
    *bytes += read_whole(fd, buf, 1 << 18);
    close(fd);
  }
  free(buf);
  return NULL;
}

static void read_file(int dir, const char* name, const char* ext) {
  if (whole_all && threads > 1) {
    ++selected;
    list_file(name);
    return;
  }
  int fd = openat(dir, name, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  if (whole_all) {
    ++selected;
    bytes_read += read_whole(fd, buffer, sizeof buffer);
    close(fd);
    return;
  }
  struct stat st;
  if (fstat(fd, &st) == 0) {
    ++selected;
    const off_t size = st.st_size;
    if (size > 8192) {
      ssize_t a = pread(fd, buffer, 4096, 0);
      ssize_t b = pread(fd, buffer + 4096, 4096, size - 4096);
      bytes_read += (unsigned long long)(a > 0 ? a : 0) + (unsigned long long)(b > 0 ? b : 0);
    } else {
      ssize_t a = pread(fd, buffer, 8192, 0);
      bytes_read += (unsigned long long)(a > 0 ? a : 0);
    }
    if (whole_com_exe && (strcasecmp(ext, "COM") == 0 || strcasecmp(ext, "EXE") == 0)) {
      off_t at = 0;
      for (;;) {
        ssize_t got = pread(fd, buffer, sizeof buffer, at);
        if (got <= 0) break;
        at += got;
        bytes_read += (unsigned long long)got;
      }
    }
  }
  close(fd);
}

static void walk(int dir) {
  DIR* d = fdopendir(dir);
  if (!d) {
    close(dir);
    return;
  }
  struct dirent* e;
  while ((e = readdir(d)) != NULL) {
    if (strcmp(e->d_name, ".") == 0 || strcmp(e->d_name, "..") == 0) continue;
    unsigned char type = e->d_type;
    if (type == DT_UNKNOWN) {
      struct stat st;
      if (fstatat(dirfd(d), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
      type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISREG(st.st_mode) ? DT_REG : DT_UNKNOWN;
    }
    if (type == DT_DIR) {
      int sub = openat(dirfd(d), e->d_name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      const size_t at = strlen(walk_path);
      if (sub >= 0 && at + 1 + strlen(e->d_name) < sizeof walk_path) {
        walk_path[at] = '/';
        strcpy(walk_path + at + 1, e->d_name);
        walk(sub);
        walk_path[at] = 0;
      } else if (sub >= 0) {
        close(sub);
      }
    } else if (type == DT_REG) {
      const char* dot = strrchr(e->d_name, '.');
      const char* ext = dot ? dot + 1 : "";
      if (selects(ext)) {
        read_file(dirfd(d), e->d_name, ext);
      } else if (sizes) {
        struct stat st;
        fstatat(dirfd(d), e->d_name, &st, 0);
      }
    }
  }
  closedir(d);
}

int main(int argc, char** argv) {
  if (argc != 3 && argc != 4) {
    fprintf(stderr, "usage: %s fl|default|fl+sizes|default+sizes|whole|whole+sha DIR [THREADS]\n", argv[0]);
    return 2;
  }
  const char* mode = argv[1];
  whole_com_exe = strncmp(mode, "default", 7) == 0;
  whole_all = strncmp(mode, "whole", 5) == 0;
  sha = strcmp(mode, "whole+sha") == 0;
  sizes = strstr(mode, "+sizes") != NULL;
  if (argc == 4) threads = atoi(argv[3]);
  if (threads < 1) threads = 1;
  if (!whole_com_exe && !whole_all && strncmp(mode, "fl", 2) != 0) return 2;
  int root = open(argv[2], O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (root < 0) {
    perror(argv[2]);
    return 1;
  }
  snprintf(walk_path, sizeof walk_path, "%s", argv[2]);
  walk(root);
  if (whole_all && threads > 1) {
    pthread_t* t = calloc((size_t)threads, sizeof *t);
    unsigned long long* bytes = calloc((size_t)threads, sizeof *bytes);
    for (int i = 0; i < threads; ++i) pthread_create(&t[i], NULL, reader, &bytes[i]);
    for (int i = 0; i < threads; ++i) {
      pthread_join(t[i], NULL);
      bytes_read += bytes[i];
    }
    free(t);
    free(bytes);
  }
  printf("%lu files selected, %llu bytes read\n", selected, bytes_read);
  return 0;
}
