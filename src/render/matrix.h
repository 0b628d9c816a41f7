// The renderer's transforms, kept on the CPU: model, view and projection matrices, one shared
// stack, the upload into the fixed-function pipeline, and the view frustum.
#pragma once

// 16 floats each, column-major (element column * 4 + row); 12, 13 and 14 are the translation.
extern float matrix_model[16];
extern float matrix_view[16];
extern float matrix_projection[16];
// The matrix every operation below acts on; starts at matrix_view.
extern float* matrix_current;

void matrix_select(float* matrix);
void matrix_identity();
void matrix_load(const float* m);
// current = m * current (the only left multiplication).
void matrix_multiply(const float* m);
// The transforms below right-multiply current: the last one given applies first to a vertex.
void matrix_translate(float x, float y, float z);
void matrix_rotate(float angle, float x, float y, float z);
void matrix_scale(float s);
void matrix_scale3(float sx, float sy, float sz);
// Turns the local +X axis toward the direction (yaw about +Y, then pitch about +Z).
void matrix_face(float x, float y, float z);
void matrix_ortho(float left, float right, float bottom, float top, float near, float far);
void matrix_perspective(float fovy, float aspect, float near, float far);
void matrix_look_at(double eye_x, double eye_y, double eye_z, double target_x, double target_y,
                    double target_z, double up_x, double up_y, double up_z);
// One stack of 8 for all three matrices: push saves current, pop restores into current.
void matrix_push();
void matrix_pop();
// v = current * v, then x, y and z divided by the new w, which is kept as v[3].
void matrix_transform(float* v);
// Loads matrix_view * matrix_model as the GL modelview matrix; GL is left in modelview mode.
void matrix_upload_modelview();
// Loads matrix_projection as the GL projection matrix; GL is left in projection mode.
void matrix_upload_projection();

// Takes the six clip planes of projection * view * model; call once the camera is set.
void frustum_update();
// Whether the point lies strictly inside all six planes.
bool frustum_point(float x, float y, float z);
// The box from (x - s, y - s, z - s) to (x + s, y + e, z + s): 0 outside, 1 partly, 2 inside.
int frustum_box(float x, float y, float z, float s, float e);
