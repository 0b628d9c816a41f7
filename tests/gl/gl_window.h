// A hidden window with a current GL context and the GL entry points loaded, for tests that
// draw and read the pixels back.
#pragma once

#include "glx.h"

#include <GL/glew.h>
#include <GLFW/glfw3.h>

struct GlWindow {
  GLFWwindow* window = nullptr;

  bool open(int width, int height) {
    if (!glfwInit())
      return false;
    glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
    window = glfwCreateWindow(width, height, "test", nullptr, nullptr);
    if (!window)
      return false;
    glfwMakeContextCurrent(window);
    glewExperimental = GL_TRUE;
    if (glewInit() != GLEW_OK)
      return false;
    gl_check_version();
    glViewport(0, 0, width, height);
    return true;
  }
  void close() {
    if (window)
      glfwDestroyWindow(window);
    window = nullptr;
    glfwTerminate();
  }
  // The pixel as 0xRRGGBB, counted from the lower left.
  static unsigned pixel(int x, int y) {
    unsigned char p[4];
    glFinish();
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
    return (unsigned)p[0] << 16 | (unsigned)p[1] << 8 | p[2];
  }
};
