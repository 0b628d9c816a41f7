#include "main_display.h"

#include "font.h"
#include "hud.h"
#include "main.h"
#include "matrix.h"
#include "texture.h"

#include <GL/glew.h>

float fog_color[4] = {0.5F, 0.9098F, 1.0F, 1.0F};

// Draws the UI kit's commands; the kit's y grows downward, GL's upward.
static void display_ui(mu_Context* ui, struct hud_screen* screen) {
  const int h = settings.window_height;
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glEnable(GL_SCISSOR_TEST);
  mu_Command* cmd = nullptr;
  while (mu_next_command(ui, &cmd)) {
    const mu_Rect& r = cmd->rect;
    switch (cmd->type) {
    case MU_COMMAND_CLIP:
      glScissor(r.x, h - (r.y + r.h), r.w, r.h);
      break;
    case MU_COMMAND_RECT:
      glColor4ub(cmd->color.r, cmd->color.g, cmd->color.b, cmd->color.a);
      texture_draw_bound((float)r.x, (float)(h - r.y), (float)r.w, (float)r.h);
      break;
    case MU_COMMAND_TEXT:
      glColor4ub(cmd->color.r, cmd->color.g, cmd->color.b, cmd->color.a);
      font_draw((float)cmd->pos.x, (float)(h - cmd->pos.y), (float)hud_text_height(cmd->font),
                cmd->text);
      glEnable(GL_BLEND);
      break;
    case MU_COMMAND_ICON: {
      glColor4ub(cmd->color.r, cmd->color.g, cmd->color.b, cmd->color.a);
      float s = (float)(r.w < r.h ? r.w : r.h);
      if (cmd->icon > 62) {
        // Flags from the atlas, two thirds as tall as wide.
        float u, v;
        texture_flag_cell(cmd->icon - 64, &u, &v);
        texture_draw_region(&texture_ui_flags, (float)r.x, (float)(h - r.y) - 0.167F * s, s,
                            0.667F * s, u, v, 0.0703125F, 0.046875F);
      } else if (screen->icon_image) {
        char square = 0;
        struct texture* t = screen->icon_image(cmd->icon, &square);
        if (t) {
          if (square)
            texture_draw(t, (float)r.x, (float)(h - r.y), s, s);
          else
            texture_draw(t, (float)r.x, (float)(h - r.y), (float)r.w, (float)r.h);
        }
      }
      glEnable(GL_BLEND);
      break;
    }
    default:
      break;
    }
  }
  glDisable(GL_SCISSOR_TEST);
  glDisable(GL_BLEND);
}

void display() {
  struct hud_screen* screen = hud_active;
  glClearColor(fog_color[0], fog_color[1], fog_color[2], fog_color[3]);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  if (!screen)
    return;

  if (screen->draw_scene)
    screen->draw_scene();

  glDisable(GL_DEPTH_TEST);
  glDisable(GL_MULTISAMPLE);
  matrix_select(matrix_projection);
  matrix_identity();
  matrix_ortho(0, (float)settings.window_width, 0, (float)settings.window_height, -1, 1);
  matrix_select(matrix_view);
  matrix_identity();
  matrix_select(matrix_model);
  matrix_identity();
  matrix_upload_modelview();
  matrix_upload_projection();
  glMatrixMode(GL_MODELVIEW);

  if (screen->draw_overlay) {
    float sx = (float)settings.window_width / 800.0F;
    float sy = (float)settings.window_height / 600.0F;
    if (mu_Context* ui = screen->ui) {
      ui->style.padding = (int)(10 * sy - 5);
      ui->style.spacing = (int)(8 * sy - 4);
      ui->style.title_height = (int)(48 * sy - 24);
      ui->style.scrollbar_size = (int)(12 * sy);
      ui->style.thumb_size = (int)(8 * sy);
      mu_begin(ui);
      screen->draw_overlay(ui, sx, sy);
      mu_end(ui);
      display_ui(ui, screen);
    } else {
      screen->draw_overlay(nullptr, sx, sy);
    }
  }
  if (settings.multisamples > 0)
    glEnable(GL_MULTISAMPLE);
}
