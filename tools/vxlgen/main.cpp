// Usage: vxlgen --kind <flat|hills|islands|water> [--seed <n>] <out.vxl>
#include "vxlgen.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

void usage(FILE* stream) {
  fprintf(stream,
          "usage: vxlgen --kind <kind> [--seed <n>] <out.vxl>\n"
          "Writes a 512 x 512 x 64 map in the VXL column format; the same kind and seed always\n"
          "give the same bytes.\n"
          "  --kind flat     level grass\n"
          "         hills    hills and lakes with caves, overhangs, tunnels and trees\n"
          "         islands  floating islands over water\n"
          "         water    nothing but the water floor\n"
          "  --seed <n>      an unsigned number (default 1)\n");
}

} // namespace

// Returns 0 for success or help, 2 for a bad command line and 1 when the map could not be written.
int main(int argc, char** argv) {
  int kind = -1;
  uint32_t seed = 1;
  const char* out = nullptr;
  for (int i = 1; i < argc; i++) {
    if (!strcmp(argv[i], "--help") || !strcmp(argv[i], "-h")) {
      usage(stdout);
      return 0;
    }
    // An option given last, without its value, fails this test and ends in the usage error below.
    if (!strcmp(argv[i], "--kind") && i + 1 < argc) {
      kind = vxlgen_kind_from_name(argv[++i]);
      if (kind < 0) {
        fprintf(stderr, "vxlgen: unknown kind '%s'\n", argv[i]);
        return 2;
      }
    } else if (!strcmp(argv[i], "--seed") && i + 1 < argc) {
      char* end;
      // strtoul reports overflow through errno but does not clear it on success.
      errno = 0;
      unsigned long value = strtoul(argv[++i], &end, 10);
      // *end catches trailing characters, as in 12x, and the next test an empty argument. A
      // leading minus needs its own test because strtoul accepts it and wraps the number round.
      // The last bound matters where unsigned long has 64 bits.
      if (errno || *end || !*argv[i] || argv[i][0] == '-' || value > 0xFFFFFFFFul) {
        fprintf(stderr, "vxlgen: bad seed '%s'\n", argv[i]);
        return 2;
      }
      seed = (uint32_t)value;
    } else if (argv[i][0] != '-' && !out) {
      out = argv[i];
    } else {
      usage(stderr);
      return 2;
    }
  }
  if (kind < 0 || !out) {
    usage(stderr);
    return 2;
  }
  struct vxlgen_world world;
  vxlgen_generate(&world, kind, seed);
  return vxlgen_write(out, vxlgen_encode(&world)) ? 0 : 1;
}
