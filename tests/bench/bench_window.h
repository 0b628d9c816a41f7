// A hidden 800 x 600 window of one benchmark file's own, with the GL entry points loaded and
// the game's fonts and images in its context; made current again on every later call.
#pragma once

#include "platform/font.h"
#include "platform/glx.h"
#include "platform/texture.h"

#include <GL/glew.h>
#include <GLFW/glfw3.h>
#include <unistd.h>

// *window is the caller's; false when there is no display or the run directory is missing.
inline bool bench_window(GLFWwindow** window, const char* title) {
  if (*window) {
    glfwMakeContextCurrent(*window);
    return true;
  }
  if (!glfwInit())
    return false;
  glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
  *window = glfwCreateWindow(800, 600, title, nullptr, nullptr);
  if (!*window)
    return false;
  glfwMakeContextCurrent(*window);
  glewExperimental = GL_TRUE;
  if (glewInit() != GLEW_OK)
    return false;
  gl_check_version();
  glViewport(0, 0, 800, 600);
  if (chdir(RUN_DIR) != 0)
    return false;
  font_init();
  texture_init();
  return true;
}
