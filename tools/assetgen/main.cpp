// Usage: assetgen <run dir>            writes every asset into the run directory
//        assetgen --preview <file.png> [<run dir>]  writes a contact sheet of the assets
#include "assetgen.h"

#include <cstdio>
#include <cstring>
#include <png.h>
#include <sys/stat.h>

bool assetgen_write_png(const std::string& path, int width, int height,
                        const std::vector<uint8_t>& rgba) {
  // The sign tests come first because a negative int cast to size_t would turn into a huge value.
  // The product is taken in size_t so large dimensions do not overflow int.
  if (width <= 0 || height <= 0 || rgba.size() != (size_t)width * (size_t)height * 4)
    return false;
  png_image image = {};
  image.version = PNG_IMAGE_VERSION;
  image.width = (png_uint_32)width;
  image.height = (png_uint_32)height;
  image.format = PNG_FORMAT_RGBA;
  // A row stride of 0 tells libpng the rows are tightly packed, which the size check above
  // guarantees.
  bool ok = png_image_write_to_file(&image, path.c_str(), 0, rgba.data(), 0, nullptr) != 0;
  png_image_free(&image);
  if (!ok)
    fprintf(stderr, "assetgen: could not write %s\n", path.c_str());
  return ok;
}

int main(int argc, char** argv) {
  if (argc >= 3 && !strcmp(argv[1], "--preview")) {
    std::string dir = argc >= 4 ? argv[3] : ".";
    return assetgen_preview(dir, argv[2]) ? 0 : 1;
  }
  // A lone --preview also lands here, and a mistyped option never becomes a directory name.
  if (argc != 2 || argv[1][0] == '-') {
    fprintf(stderr,
            "usage: assetgen <run dir>\n       assetgen --preview <file.png> [<run dir>]\n");
    return 2;
  }
  std::string dir = argv[1];
  // Parents precede children, since mkdir creates one level at a time.
  for (const char* sub : {"", "/png", "/png/ui", "/kv6", "/wav"})
    mkdir((dir + sub).c_str(), 0755);
  bool ok = assetgen_models(dir);
  // The call stands left of && so it runs even after an earlier failure.
  ok = assetgen_images(dir) && ok;
  ok = assetgen_sounds(dir) && ok;
  return ok ? 0 : 1;
}
