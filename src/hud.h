// Screens: records of handler slots, one of them active.
#pragma once

struct texture;
struct mu_Context;

struct hud_screen {
  void (*on_enter)();
  void (*draw_scene)();
  void (*draw_overlay)(struct mu_Context* ui, float scalex, float scaley);
  // binding id (0 for an unbound key), window-system action, ctrl flag, window-system key
  void (*on_key)(int id, int action, int ctrl, int key);
  void (*on_mouse_move)(double x, double y);
  void (*on_mouse_button)(double x, double y, int button, int action, int ctrl);
  void (*on_scroll)(double yoffset);
  // The texture for a UI icon, or none; may set *square to draw it over the whole rectangle.
  struct texture* (*icon_image)(int id, char* square);
  char show_world;
  char show_first_person;
  struct mu_Context* ui;
};

extern struct hud_screen* hud_active;

// In-game chat typing: 0 closed, 1 global message, 2 team message.
extern int chat_mode;
extern char chat_input[129];
