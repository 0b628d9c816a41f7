/*
 * Edits column-major 4x4 matrices in place and tests points and boxes against the view frustum.
 * The operations work on the array matrix_current points to, so a caller selects a matrix, resets
 * it with matrix_identity or matrix_load, and then chains transforms. The uploads and
 * frustum_update read the three global matrices directly, whatever is selected. The frustum tests
 * use the planes of the last frustum_update, which has to run again after any of the three
 * matrices changes.
 */
#include "render/matrix.h"

#include "core/log.h"

#include <GL/gl.h>
#include <cmath>
#include <cstring>

// All three start as zeros, not identity. Transforms multiply what is there, so a matrix needs
// matrix_identity or matrix_load first.
float matrix_model[16];
float matrix_view[16];
float matrix_projection[16];
float* matrix_current = matrix_view;

enum { MATRIX_STACK_SIZE = 8 };
// An entry does not record which matrix it came from: popping after another matrix_select writes
// the saved values into that other matrix.
static float matrix_stack[MATRIX_STACK_SIZE][16];
static int matrix_stack_count = 0;

// The six clip planes (a, b, c, d), each with a unit normal.
static float frustum_planes[6][4];

static const float matrix_pi = 3.1415927F;

static float matrix_radians(float degrees) {
  return degrees / 180.0F * matrix_pi;
}

static float matrix_degrees(float radians) {
  return radians / matrix_pi * 180.0F;
}

// out = a * b; out may not alias a or b.
static void matrix_product(float* out, const float* a, const float* b) {
  for (int c = 0; c < 4; c++)
    for (int r = 0; r < 4; r++) {
      float sum = 0.0F;
      for (int k = 0; k < 4; k++)
        sum += a[k * 4 + r] * b[c * 4 + k];
      out[c * 4 + r] = sum;
    }
}

// current = current * m.
static void matrix_right_multiply(const float* m) {
  // The product goes through a local because matrix_product still reads matrix_current while it
  // writes its output.
  float result[16];
  matrix_product(result, matrix_current, m);
  memcpy(matrix_current, result, sizeof(result));
}

// Keeps the pointer without copying, so the array must outlive its selection.
void matrix_select(float* matrix) {
  matrix_current = matrix;
}

void matrix_identity() {
  memset(matrix_current, 0, sizeof(float) * 16);
  matrix_current[0] = matrix_current[5] = matrix_current[10] = matrix_current[15] = 1.0F;
}

void matrix_load(const float* m) {
  // memmove allows m to overlap the current matrix.
  memmove(matrix_current, m, sizeof(float) * 16);
}

void matrix_multiply(const float* m) {
  float result[16];
  matrix_product(result, m, matrix_current);
  memcpy(matrix_current, result, sizeof(result));
}

void matrix_translate(float x, float y, float z) {
  float* m = matrix_current;
  // Multiplying by a translation changes just the last column, by x, y and z times the first
  // three. After a scale by 2, a move of (1, 0, 0) therefore adds 2 to m[12].
  for (int r = 0; r < 4; r++)
    m[12 + r] += x * m[r] + y * m[4 + r] + z * m[8 + r];
}

// Takes degrees and an axis of any length; a zero axis leaves the matrix as it is.
void matrix_rotate(float angle, float x, float y, float z) {
  float length = sqrtf(x * x + y * y + z * z);
  if (length == 0.0F)
    return;
  if (length != 1.0F) {
    x /= length;
    y /= length;
    z /= length;
  }
  float a = matrix_radians(angle);
  float cs = cosf(a), sn = sinf(a), t = 1.0F - cs;
  // Each group of four is a column. For 90 degrees about +Z, cs is 0 and sn is 1, so the first
  // column is (0, 1, 0): +X turns to +Y.
  const float rotation[16] = {
      t * x * x + cs,
      t * x * y + sn * z,
      t * x * z - sn * y,
      0.0F, //
      t * x * y - sn * z,
      t * y * y + cs,
      t * y * z + sn * x,
      0.0F, //
      t * x * z + sn * y,
      t * y * z - sn * x,
      t * z * z + cs,
      0.0F, //
      0.0F,
      0.0F,
      0.0F,
      1.0F,
  };
  matrix_right_multiply(rotation);
}

void matrix_scale(float s) {
  matrix_scale3(s, s, s);
}

// Scales the first three columns and leaves the translation column alone.
void matrix_scale3(float sx, float sy, float sz) {
  float* m = matrix_current;
  for (int r = 0; r < 4; r++) {
    m[r] *= sx;
    m[4 + r] *= sy;
    m[8 + r] *= sz;
  }
}

void matrix_face(float x, float y, float z) {
  float length = sqrtf(x * x + y * y + z * z);
  if (length != 0.0F) {
    x /= length;
    y /= length;
    z /= length;
  }
  // The direction (0, 0, 1) gives atan2f 90 and so a yaw of -90 degrees, which takes +X to +Z. The
  // unit length set above keeps y within the range of asinf. A zero direction yields no turn.
  matrix_rotate(-matrix_degrees(atan2f(z, x)), 0.0F, 1.0F, 0.0F);
  if (y != 0.0F)
    matrix_rotate(matrix_degrees(asinf(y)), 0.0F, 0.0F, 1.0F);
}

void matrix_ortho(float left, float right, float bottom, float top, float near, float far) {
  float tx = -(right + left) / (right - left);
  float ty = -(top + bottom) / (top - bottom);
  float tz = -(far + near) / (far - near);
  // The translation comes before the scaling so that tx, ty and tz are not scaled. With left 0 and
  // right 800, tx is -1 and sx 0.0025, so x = 400 lands at 0. Opposite bounds must differ, or the
  // divisions fail.
  matrix_translate(tx, ty, tz);
  float* m = matrix_current;
  float sx = 2.0F / (right - left), sy = 2.0F / (top - bottom), sz = -2.0F / (far - near);
  for (int r = 0; r < 4; r++) {
    m[r] *= sx;
    m[4 + r] *= sy;
    m[8 + r] *= sz;
  }
}

void matrix_perspective(float fovy, float aspect, float near, float far) {
  // fovy is the full vertical angle in degrees; at 90, f is 1.
  float f = 1.0F / tanf(matrix_radians(fovy) / 2.0F);
  float* m = matrix_current;
  float depth = (near + far) / (near - far);
  float offset = 2.0F * far * near / (near - far);
  for (int r = 0; r < 4; r++) {
    m[r] *= f / aspect;
    m[4 + r] *= f;
    // Both new columns need the old values of column 2, and the new column 2 also needs the old
    // column 3. With near 1 and far 3, depth is -2 and offset -3: z = -1 maps to -1 and z = -3 to
    // 3 / 3 = 1.
    float column2 = m[8 + r], column3 = m[12 + r];
    m[8 + r] = column2 * depth - column3;
    m[12 + r] = column2 * offset;
  }
}

static void matrix_normalize(float* v) {
  float length = sqrtf(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  if (length == 0.0F)
    return;
  v[0] /= length;
  v[1] /= length;
  v[2] /= length;
}

// out may not alias a or b, since its elements are written while the inputs are still read.
static void matrix_cross(float* out, const float* a, const float* b) {
  out[0] = a[1] * b[2] - a[2] * b[1];
  out[1] = a[2] * b[0] - a[0] * b[2];
  out[2] = a[0] * b[1] - a[1] * b[0];
}

void matrix_look_at(double eye_x, double eye_y, double eye_z, double target_x, double target_y,
                    double target_z, double up_x, double up_y, double up_z) {
  // Subtracting in double before narrowing keeps small differences between large coordinates.
  float forward[3] = {(float)(target_x - eye_x), (float)(target_y - eye_y),
                      (float)(target_z - eye_z)};
  float up[3] = {(float)up_x, (float)up_y, (float)up_z};
  matrix_normalize(forward);
  matrix_normalize(up);
  float side[3];
  matrix_cross(side, forward, up);
  matrix_normalize(side);
  // Rebuilds up perpendicular to side and forward, so the given up may be slanted. It may not be
  // parallel to forward, which would make side zero.
  matrix_cross(up, side, forward);
  // The rows of the rotation are side, up and -forward.
  const float rotation[16] = {
      side[0], up[0], -forward[0], 0.0F, //
      side[1], up[1], -forward[1], 0.0F, //
      side[2], up[2], -forward[2], 0.0F, //
      0.0F,    0.0F,  0.0F,        1.0F,
  };
  matrix_right_multiply(rotation);
  // Given last, the translation applies first to a vertex: the eye moves to the origin before the
  // rotation.
  matrix_translate(-(float)eye_x, -(float)eye_y, -(float)eye_z);
}

void matrix_push() {
  // A push on a full stack saves nothing, so its matching pop would restore an older entry.
  if (matrix_stack_count >= MATRIX_STACK_SIZE) {
    log_error("Matrix stack overflow!");
    return;
  }
  memcpy(matrix_stack[matrix_stack_count++], matrix_current, sizeof(float) * 16);
}

void matrix_pop() {
  if (matrix_stack_count <= 0) {
    log_error("Matrix stack underflow!");
    return;
  }
  memcpy(matrix_current, matrix_stack[--matrix_stack_count], sizeof(float) * 16);
}

void matrix_transform(float* v) {
  const float* m = matrix_current;
  // The rows are gathered first because each one needs the original v.
  float row[4];
  for (int r = 0; r < 4; r++)
    row[r] = m[r] * v[0] + m[4 + r] * v[1] + m[8 + r] * v[2] + m[12 + r] * v[3];
  v[0] = row[0] / row[3];
  v[1] = row[1] / row[3];
  v[2] = row[2] / row[3];
  v[3] = row[3];
}

void matrix_upload_modelview() {
  glMatrixMode(GL_MODELVIEW);
  glLoadMatrixf(matrix_view);
  glMultMatrixf(matrix_model);
}

void matrix_upload_projection() {
  glMatrixMode(GL_PROJECTION);
  glLoadMatrixf(matrix_projection);
}

void frustum_update() {
  // clip = projection * view * model, built in a local so that neither the stack nor the
  // current matrix is touched.
  float view_model[16], clip[16];
  matrix_product(view_model, matrix_view, matrix_model);
  matrix_product(clip, matrix_projection, view_model);

  // Row 3 plus or minus rows 0, 1 and 2: left, right, bottom, top, near, far.
  for (int p = 0; p < 6; p++) {
    int row = p / 2;
    float sign = (p & 1) ? -1.0F : 1.0F;
    float* plane = frustum_planes[p];
    for (int c = 0; c < 4; c++)
      plane[c] = clip[c * 4 + 3] + sign * clip[c * 4 + row];
    // Dividing all four terms by the normal's length makes frustum_distance a true distance,
    // positive on the inner side.
    float length = sqrtf(plane[0] * plane[0] + plane[1] * plane[1] + plane[2] * plane[2]);
    for (int c = 0; c < 4; c++)
      plane[c] /= length;
  }
}

static float frustum_distance(const float* plane, float x, float y, float z) {
  return plane[0] * x + plane[1] * y + plane[2] * z + plane[3];
}

bool frustum_point(float x, float y, float z) {
  for (const float* plane : frustum_planes)
    if (frustum_distance(plane, x, y, z) <= 0.0F)
      return false;
  return true;
}

int frustum_box(float x, float y, float z, float s, float e) {
  // The bits of corner pick x, y and z: corner 5 takes xs[1], ys[0] and zs[1].
  const float xs[2] = {x - s, x + s}, ys[2] = {y - s, y + e}, zs[2] = {z - s, z + s};
  bool inside = true;
  for (const float* plane : frustum_planes) {
    int in_front = 0;
    for (int corner = 0; corner < 8; corner++)
      if (frustum_distance(plane, xs[corner & 1], ys[(corner >> 1) & 1], zs[corner >> 2]) > 0.0F)
        in_front++;
    // All 8 corners behind one plane prove the box outside. A box beyond two planes at once, yet
    // wholly behind neither, still returns 1, so 1 means possibly visible.
    if (in_front == 0)
      return 0;
    if (in_front < 8)
      inside = false;
  }
  return inside ? 2 : 1;
}
