// The game's sound effects, synthesised into 16-bit PCM WAV files. Most are mono; the big,
// wide ones (explosions, the horn, the intro, falling debris) are stereo.
#include "assetgen.h"
#include "synth.h"

#include <cstdio>

namespace {

// A rate carries frequencies up to half its value, here 11025 Hz. The highest mode the effects ask
// for, 7900 Hz in make_pin, fits below that.
const int RATE = 22050;
// The gunshots keep their highs.
const int RATE_HIGH = 44100;

using sound = std::vector<track>;

sound mono(int rate, float seconds) {
  return {track_make(rate, seconds)};
}

sound stereo(int rate, float seconds) {
  return {track_make(rate, seconds), track_make(rate, seconds)};
}

// Shared pieces.

// A low body blow: a sine falling from f0 to f1.
void thud(track& s, float t, float f0, float f1, float decay, float gain) {
  // Envelopes list rise, hold and decay in seconds. The tone is asked for over six decay values,
  // so a decay of 0.3 means 1.8 seconds.
  synth_tone(s, t, decay * 6, WAVE_SINE, f0, f1, {0.002f, 0, decay}, gain);
}

// A short burst of filtered noise with a fast rise.
void burst(track& s, float t, uint32_t seed, filter_kind kind, float f0, float f1, float q,
           float decay, float gain) {
  synth_noise(s, t, decay * 6, seed, kind, f0, f1, q, {0.001f, 0, decay}, gain);
}

// Small metal parts striking: a tick of noise and a bright ring.
void mech_click(track& s, float t, float pitch, float gain, uint32_t seed) {
  // pitch moves the noise filter as well as the ring, so one number makes the part sound smaller
  // or larger: 1.1 puts the filter at 3300 Hz.
  burst(s, t, seed, FILTER_HIGHPASS, 3000 * pitch, 3000 * pitch, 0.7f, 0.004f, gain);
  synth_modes(s, t, {{2100, 0.02f, 1}, {3450, 0.014f, 0.6f}, {5200, 0.009f, 0.4f}}, pitch,
              gain * 0.35f);
}

// Metal sliding over metal: a swelling hiss around freq.
void mech_slide(track& s, float t, float length, float freq, float gain, uint32_t seed) {
  // The rise takes 60% of the length, so the hiss peaks late, close to the click or clack that
  // callers often place after it. A 0.14 second slide rises for 0.084.
  synth_noise(s, t, length, seed, FILTER_BANDPASS, freq, freq * 1.4f, 2.5f,
              {length * 0.6f, 0, length * 0.25f}, gain);
}

// Heavier parts locking into place: a click over a dull knock.
void mech_clack(track& s, float t, float pitch, float gain, uint32_t seed) {
  mech_click(s, t, pitch, gain, seed);
  thud(s, t, 420 * pitch, 260 * pitch, 0.012f, gain * 0.7f);
  synth_modes(s, t, {{900, 0.03f, 1}, {1650, 0.02f, 0.5f}}, pitch, gain * 0.25f);
}

// Rising blips of air in water.
void bubbles(track& s, float t0, float t1, int count, uint32_t seed, float gain) {
  // The blips come from a private noise source, drawn in the order time, pitch, gain. An added or
  // moved draw changes the blips after it.
  noise_source n = noise_make(seed);
  for (int i = 0; i < count; i++) {
    float t = t0 + (t1 - t0) * noise_unit(n);
    float f = 350 + 650 * noise_unit(n);
    synth_tone(s, t, 0.05f, WAVE_SINE, f, f * 1.9f, {0.003f, 0, 0.012f},
               gain * (0.4f + 0.6f * noise_unit(n)));
  }
}

// Scattered small impacts: grit, debris, falling drops.
void scatter(track& s, float t0, float t1, int count, uint32_t seed, float f_lo, float f_hi,
             float decay, float gain) {
  noise_source n = noise_make(seed);
  for (int i = 0; i < count; i++) {
    // Denser at the start, thinning out.
    float u = noise_unit(n);
    // Squaring u pulls hits towards t0: 0.5 lands a quarter of the way in. t1 must differ from t0,
    // since the gain below divides by the span.
    float t = t0 + (t1 - t0) * u * u;
    float f = f_lo + (f_hi - f_lo) * noise_unit(n);
    // The multiplier gives neighbouring scatter seeds separate runs of burst seeds as long as
    // count is at most 131. Before the random part, the gain falls with time, down to 0.3 of its
    // start at t1.
    burst(s, t, seed * 131 + i, FILTER_BANDPASS, f, f, 1.5f, decay,
          gain * (1 - 0.7f * (t - t0) / (t1 - t0)) * (0.5f + 0.5f * noise_unit(n)));
  }
}

// A woody knock of a block on blocks.
void knock(track& s, float t, float pitch, float gain, uint32_t seed) {
  synth_modes(s, t, {{420, 0.04f, 1}, {1130, 0.02f, 0.5f}, {2080, 0.012f, 0.3f}}, pitch,
              gain * 0.6f);
  thud(s, t, 210 * pitch, 120 * pitch, 0.025f, gain * 0.8f);
  burst(s, t, seed, FILTER_BANDPASS, 2500 * pitch, 2500 * pitch, 1, 0.006f, gain * 0.5f);
}

// A gunshot: the crack, the muzzle blast, the low punch and the tail off the surroundings.
struct shot {
  // crack, blast_decay, boom_decay and tail are decays in seconds; each hi and lo pair is a
  // frequency sweep from hi to lo. The makers fill the fields by position, so their order must
  // match the lists there.
  float crack, blast_hi, blast_lo, blast_decay, boom_hi, boom_lo, boom_decay, tail, tail_gain;
};

// Uses seed to seed + 2, so shots need seeds at least 3 apart to keep their noise different.
sound gunshot(float seconds, shot p, uint32_t seed) {
  sound out = mono(RATE_HIGH, seconds);
  track& s = out[0];
  burst(s, 0, seed, FILTER_HIGHPASS, 2500, 2500, 0.7f, p.crack, 1);
  burst(s, 0.001f, seed + 1, FILTER_LOWPASS, p.blast_hi, p.blast_lo, 0.8f, p.blast_decay, 1.3f);
  thud(s, 0, p.boom_hi, p.boom_lo, p.boom_decay, 0.9f);
  synth_noise(s, 0.01f, seconds, seed + 2, FILTER_LOWPASS, 900, 300, 0.7f, {0.01f, 0, p.tail},
              p.tail_gain);
  // The echo comes after the layers so that it covers the whole shot, and synth_finish last so
  // that it sees the final signal.
  synth_reverb(s, 0.25f, 0.8f, 0);
  synth_finish(out, 0.95f);
  return out;
}

// A splash: water thrown up, falling back, and bubbles.
void splash(track& s, float t, float size, uint32_t seed) {
  // size stretches the layers and adds bubbles: size 1 gives 0.55 seconds of spray and 12 bubbles.
  // Seeds up to seed + 2 are used.
  synth_noise(s, t, 0.25f + 0.3f * size, seed, FILTER_BANDPASS, 2400, 800, 1.1f,
              {0.012f, 0, 0.06f + 0.08f * size}, 1);
  synth_noise(s, t + 0.02f, 0.3f + 0.3f * size, seed + 1, FILTER_HIGHPASS, 3500, 2500, 0.7f,
              {0.03f, 0, 0.05f + 0.06f * size}, 0.35f);
  bubbles(s, t + 0.03f, t + 0.15f + 0.25f * size, 4 + (int)(8 * size), seed + 2, 0.35f);
}

// The sounds.

sound make_footstep(int k) {
  sound out = mono(RATE, 0.2f);
  track& s = out[0];
  // k runs from 0 to 3. It raises the thud from 95 to 119 Hz, brightens the scuff and delays the
  // second, lighter contact from 25 to 43 ms.
  thud(s, 0, 95 + 8 * k, 55, 0.025f, 0.7f);
  burst(s, 0, 100 + k, FILTER_LOWPASS, 1700 + 250 * k, 900, 0.7f, 0.03f, 0.6f);
  burst(s, 0.025f + 0.006f * k, 110 + k, FILTER_BANDPASS, 3200 - 200 * k, 3200, 1.2f, 0.015f,
        0.25f);
  synth_finish(out, 0.55f);
  return out;
}

sound make_wade(int k) {
  sound out = mono(RATE, 0.45f);
  track& s = out[0];
  // The seed bases are 10 apart and k is added, so variants share no seed while k stays below 10.
  synth_noise(s, 0, 0.4f, 200 + k, FILTER_BANDPASS, 1800 + 200 * k, 700, 1.2f, {0.04f, 0, 0.07f},
              1);
  synth_noise(s, 0.05f, 0.3f, 210 + k, FILTER_LOWPASS, 500, 300, 0.7f, {0.05f, 0, 0.06f}, 0.4f);
  bubbles(s, 0.05f, 0.32f, 5, 220 + k, 0.3f);
  synth_finish(out, 0.5f);
  return out;
}

sound make_jump() {
  sound out = mono(RATE, 0.28f);
  track& s = out[0];
  synth_noise(s, 0, 0.25f, 300, FILTER_BANDPASS, 1200, 2200, 0.8f, {0.015f, 0, 0.05f}, 0.7f);
  thud(s, 0, 130, 85, 0.03f, 0.6f);
  synth_noise(s, 0.02f, 0.22f, 301, FILTER_BANDPASS, 900, 700, 2, {0.03f, 0, 0.06f}, 0.25f);
  synth_finish(out, 0.5f);
  return out;
}

sound make_land() {
  sound out = mono(RATE, 0.32f);
  track& s = out[0];
  thud(s, 0, 120, 42, 0.07f, 1);
  burst(s, 0, 310, FILTER_LOWPASS, 1300, 500, 0.7f, 0.05f, 0.7f);
  burst(s, 0.012f, 311, FILTER_HIGHPASS, 4000, 4000, 0.7f, 0.02f, 0.25f);
  synth_finish(out, 0.7f);
  return out;
}

sound make_waterjump() {
  sound out = mono(RATE, 0.5f);
  track& s = out[0];
  // The band climbs from 700 to 2800 Hz, two octaves, so the water seems to be pulled upwards.
  synth_noise(s, 0, 0.45f, 320, FILTER_BANDPASS, 700, 2800, 1, {0.03f, 0, 0.1f}, 1);
  bubbles(s, 0.02f, 0.3f, 6, 321, 0.3f);
  synth_finish(out, 0.55f);
  return out;
}

sound make_waterland() {
  sound out = mono(RATE, 0.75f);
  track& s = out[0];
  thud(s, 0, 85, 40, 0.05f, 0.6f);
  splash(s, 0, 1, 330);
  synth_finish(out, 0.7f);
  return out;
}

sound make_explode() {
  sound out = stereo(RATE, 2.3f);
  for (int c = 0; c < 2; c++) {
    track& s = out[c];
    // The channel gets its own seeds, 401 to 403 or 411 to 413. Layers meant to be the same in
    // both ears take a fixed seed or none.
    uint32_t seed = 400 + 10 * c;
    // The boom and the crack reach both ears alike; the body, the rumble and the falling
    // dirt differ from side to side.
    thud(s, 0, 75, 28, 0.3f, 1);
    burst(s, 0, 400, FILTER_LOWPASS, 7000, 3000, 0.7f, 0.03f, 0.9f);
    synth_noise(s, 0, 1.6f, seed + 1, FILTER_LOWPASS, 1100, 180, 0.8f, {0.005f, 0, 0.35f}, 1.2f);
    synth_noise(s, 0.05f, 2.2f, seed + 2, FILTER_LOWPASS, 260, 120, 0.7f, {0.05f, 0.1f, 0.6f},
                0.7f);
    scatter(s, 0.25f, 1.7f, 40, seed + 3, 1500, 5000, 0.006f, 0.25f);
    synth_reverb(s, 0.35f, 0.85f, c);
  }
  synth_finish(out, 0.97f);
  return out;
}

sound make_waterexplode() {
  sound out = stereo(RATE, 2.6f);
  for (int c = 0; c < 2; c++) {
    track& s = out[c];
    uint32_t seed = 500 + 10 * c;
    // Muffled by the water, then the column of water rising and raining back down.
    thud(s, 0, 60, 24, 0.35f, 1);
    synth_noise(s, 0, 1.6f, 500, FILTER_LOWPASS, 450, 150, 0.8f, {0.01f, 0, 0.25f}, 0.9f);
    // The water follows in stages: spray from 0.12, hiss from 0.2 and drops between 0.6 and 2.3
    // seconds.
    synth_noise(s, 0.12f, 2.4f, seed + 1, FILTER_BANDPASS, 1600, 500, 0.9f, {0.08f, 0.05f, 0.4f},
                1.3f);
    synth_noise(s, 0.2f, 2.4f, seed + 2, FILTER_HIGHPASS, 3000, 2000, 0.7f, {0.1f, 0, 0.5f}, 0.35f);
    scatter(s, 0.6f, 2.3f, 70, seed + 3, 2000, 5500, 0.008f, 0.35f);
    bubbles(s, 0.15f, 1.2f, 14, seed + 4, 0.25f);
    synth_reverb(s, 0.25f, 0.8f, c);
  }
  synth_finish(out, 0.95f);
  return out;
}

sound make_grenadebounce() {
  sound out = mono(RATE, 0.22f);
  track& s = out[0];
  // The modes aren't whole multiples of 1250 Hz (2710 is about 2.17 times), which makes the ring
  // metallic rather than a clear note.
  synth_modes(s, 0,
              {{1250, 0.05f, 1}, {2710, 0.03f, 0.6f}, {4130, 0.02f, 0.4f}, {5620, 0.015f, 0.3f}}, 1,
              0.45f);
  thud(s, 0, 190, 120, 0.018f, 0.7f);
  burst(s, 0, 600, FILTER_BANDPASS, 2000, 2000, 1, 0.006f, 0.5f);
  synth_finish(out, 0.6f);
  return out;
}

sound make_pin() {
  sound out = mono(RATE, 0.45f);
  track& s = out[0];
  mech_click(s, 0, 1.1f, 0.6f, 610);
  // The ring starts at 35 ms, while the slide from 20 to 80 ms is under way, so the pin sounds as
  // it is drawn.
  synth_modes(s, 0.035f, {{3200, 0.15f, 1}, {5400, 0.09f, 0.5f}, {7900, 0.05f, 0.3f}}, 1, 0.3f);
  mech_slide(s, 0.02f, 0.06f, 4000, 0.3f, 611);
  synth_finish(out, 0.55f);
  return out;
}

sound make_fallhurt() {
  sound out = mono(RATE, 0.6f);
  track& s = out[0];
  thud(s, 0, 110, 45, 0.07f, 1);
  burst(s, 0, 700, FILTER_LOWPASS, 1000, 400, 0.7f, 0.04f, 0.5f);
  synth_vowel(s, 0.04f, 0.4f, 165, 115, 720, 1150, {0.02f, 0.04f, 0.09f}, 0.5f);
  synth_finish(out, 0.7f);
  return out;
}

sound make_pickup() {
  sound out = mono(RATE, 0.6f);
  track& s = out[0];
  // C, E, G and C an octave up: a rising C major chord.
  const float notes[] = {1046.5f, 1318.5f, 1568.0f, 2093.0f};
  for (int i = 0; i < 4; i++) {
    // Notes start 60 ms apart and overlap; the last runs from 0.18 to 0.53, inside the 0.6 second
    // track. The octave above adds a shorter, quieter sparkle.
    synth_tone(s, 0.06f * i, 0.35f, WAVE_TRIANGLE, notes[i], notes[i], {0.004f, 0, 0.09f}, 0.6f);
    synth_tone(s, 0.06f * i, 0.3f, WAVE_SINE, notes[i] * 2, notes[i] * 2, {0.002f, 0, 0.05f}, 0.2f);
  }
  synth_finish(out, 0.6f);
  return out;
}

sound make_horn() {
  sound out = stereo(RATE, 1.7f);
  for (int c = 0; c < 2; c++) {
    track& s = out[c];
    // Two reeds a major third apart; each side is a hair out of tune with the other.
    float detune = c ? 1.003f : 1;
    envelope e = {0.05f, 1.15f, 0.12f};
    synth_tone(s, 0, 1.7f, WAVE_SAW, 233 * detune, 229 * detune, e, 0.5f);
    synth_tone(s, 0, 1.7f, WAVE_SAW, 293.7f * detune, 289 * detune, e, 0.4f);
    // An octave below the first reed and without detune, so the bass is the same on both sides.
    synth_tone(s, 0, 1.7f, WAVE_SQUARE, 116.5f, 114.5f, e, 0.15f);
    // Filters the track as mixed so far, so it must follow the three tones and come before the
    // echo.
    synth_filter(s, FILTER_LOWPASS, 2200, 0.9f);
    synth_reverb(s, 0.2f, 0.7f, c);
  }
  synth_finish(out, 0.8f);
  return out;
}

sound make_semishoot() {
  // The three guns differ in numbers alone. Against this one, the smg is shorter and brighter, the
  // shotgun longer, lower and with more tail.
  return gunshot(0.75f, {0.012f, 3200, 800, 0.06f, 130, 50, 0.07f, 0.22f, 0.35f}, 800);
}

sound make_smgshoot() {
  return gunshot(0.4f, {0.008f, 4200, 1500, 0.035f, 170, 75, 0.04f, 0.1f, 0.25f}, 810);
}

sound make_shotgunshoot() {
  return gunshot(0.95f, {0.015f, 2200, 450, 0.1f, 95, 35, 0.12f, 0.3f, 0.5f}, 820);
}

sound make_semireload() {
  // Magazine released, pulled, a new one seated, the bolt pulled back and let go.
  sound out = mono(RATE, 2.3f);
  track& s = out[0];
  mech_click(s, 0.15f, 1, 0.6f, 900);
  mech_slide(s, 0.22f, 0.14f, 2200, 0.4f, 901);
  // The slide ends just before the impact it leads to: 0.9 to 1.02, then the clack at 1.05. The
  // bolt does the same, 1.55 to 1.65, then the click at 1.66. Moving one means moving its partner.
  mech_slide(s, 0.9f, 0.12f, 1900, 0.35f, 902);
  mech_clack(s, 1.05f, 0.9f, 1, 903);
  mech_slide(s, 1.55f, 0.1f, 2800, 0.45f, 904);
  mech_click(s, 1.66f, 1.2f, 0.6f, 905);
  mech_clack(s, 1.85f, 1.1f, 0.9f, 906);
  synth_finish(out, 0.6f);
  return out;
}

sound make_smgreload() {
  // The same steps as make_semireload in less time, with no click at the back of the bolt's
  // travel.
  sound out = mono(RATE, 2.1f);
  track& s = out[0];
  mech_click(s, 0.1f, 1.2f, 0.5f, 910);
  mech_slide(s, 0.2f, 0.1f, 2600, 0.35f, 911);
  mech_slide(s, 0.85f, 0.1f, 2300, 0.3f, 912);
  mech_clack(s, 0.97f, 1.05f, 0.9f, 913);
  mech_slide(s, 1.45f, 0.08f, 3200, 0.4f, 914);
  mech_clack(s, 1.62f, 1.25f, 0.8f, 915);
  synth_finish(out, 0.6f);
  return out;
}

sound make_shotgunreload() {
  // One shell pushed into the tube.
  sound out = mono(RATE, 0.45f);
  track& s = out[0];
  mech_slide(s, 0, 0.08f, 1600, 0.4f, 920);
  mech_clack(s, 0.1f, 0.75f, 0.9f, 921);
  mech_click(s, 0.19f, 1.3f, 0.35f, 922);
  synth_finish(out, 0.6f);
  return out;
}

sound make_cock() {
  // A pump worked back and forward.
  sound out = mono(RATE, 0.6f);
  track& s = out[0];
  // Back, stop at 0.13, forward, stop at 0.35. The forward half is pitched higher, so the two
  // strokes can be told apart.
  mech_slide(s, 0, 0.12f, 1500, 0.5f, 930);
  mech_clack(s, 0.13f, 0.8f, 1, 931);
  mech_slide(s, 0.24f, 0.1f, 1800, 0.45f, 932);
  mech_clack(s, 0.35f, 0.95f, 1, 933);
  synth_finish(out, 0.65f);
  return out;
}

sound make_hitground() {
  sound out = mono(RATE, 0.28f);
  track& s = out[0];
  burst(s, 0, 1000, FILTER_LOWPASS, 2600, 900, 0.7f, 0.035f, 1);
  thud(s, 0, 160, 70, 0.025f, 0.6f);
  scatter(s, 0.01f, 0.15f, 8, 1001, 2000, 5000, 0.004f, 0.3f);
  synth_finish(out, 0.6f);
  return out;
}

sound make_hitplayer() {
  sound out = mono(RATE, 0.28f);
  track& s = out[0];
  burst(s, 0, 1010, FILTER_BANDPASS, 1000, 600, 1.4f, 0.045f, 1.2f);
  thud(s, 0, 190, 90, 0.035f, 0.8f);
  synth_noise(s, 0.01f, 0.2f, 1011, FILTER_LOWPASS, 600, 300, 0.7f, {0.01f, 0, 0.05f}, 0.4f);
  synth_finish(out, 0.65f);
  return out;
}

sound make_build() {
  sound out = mono(RATE, 0.2f);
  knock(out[0], 0, 1, 1, 1020);
  synth_finish(out, 0.6f);
  return out;
}

sound make_woosh() {
  sound out = mono(RATE, 0.35f);
  track& s = out[0];
  // Two sweeps make one pass: the first swells for 0.14 seconds while climbing towards 2000 Hz,
  // the second takes over at 0.15 from that frequency and falls away.
  synth_noise(s, 0, 0.17f, 1030, FILTER_BANDPASS, 500, 2000, 1.8f, {0.14f, 0, 0.05f}, 0.9f);
  synth_noise(s, 0.15f, 0.2f, 1031, FILTER_BANDPASS, 2000, 700, 1.8f, {0.005f, 0, 0.06f}, 0.9f);
  synth_finish(out, 0.5f);
  return out;
}

sound make_whack() {
  sound out = mono(RATE, 0.35f);
  track& s = out[0];
  synth_modes(s, 0,
              {{620, 0.1f, 1}, {1480, 0.07f, 0.7f}, {2330, 0.045f, 0.5f}, {3900, 0.025f, 0.3f}}, 1,
              0.4f);
  thud(s, 0, 150, 70, 0.03f, 0.8f);
  burst(s, 0, 1040, FILTER_HIGHPASS, 2500, 2500, 0.7f, 0.008f, 0.6f);
  synth_finish(out, 0.7f);
  return out;
}

sound make_death() {
  sound out = mono(RATE, 1.1f);
  track& s = out[0];
  synth_vowel(s, 0, 0.7f, 185, 85, 620, 1000, {0.03f, 0.12f, 0.18f}, 0.6f);
  // The body lands at 0.62, while the voice, which ends at 0.7, is dying away.
  thud(s, 0.62f, 95, 38, 0.09f, 0.9f);
  burst(s, 0.62f, 1050, FILTER_LOWPASS, 1200, 400, 0.7f, 0.06f, 0.5f);
  synth_finish(out, 0.7f);
  return out;
}

// A countdown beep: the last one is higher and longer.
sound make_beep(float freq, float hold) {
  // The 0.12 seconds added to the hold give the fade, with its decay of 0.04, room to die down
  // before the track ends.
  sound out = mono(RATE, hold + 0.12f);
  track& s = out[0];
  envelope e = {0.004f, hold, 0.04f};
  synth_tone(s, 0, hold + 0.12f, WAVE_SINE, freq, freq, e, 0.8f);
  synth_tone(s, 0, hold + 0.12f, WAVE_SINE, freq * 3, freq * 3, e, 0.12f);
  synth_finish(out, 0.6f);
  return out;
}

sound make_switch() {
  sound out = mono(RATE, 0.14f);
  track& s = out[0];
  mech_click(s, 0, 1.3f, 0.8f, 1060);
  mech_click(s, 0.045f, 0.95f, 0.6f, 1061);
  synth_finish(out, 0.5f);
  return out;
}

sound make_empty() {
  sound out = mono(RATE, 0.16f);
  track& s = out[0];
  mech_click(s, 0, 1.5f, 1, 1070);
  burst(s, 0.004f, 1071, FILTER_BANDPASS, 5000, 5000, 3, 0.01f, 0.15f);
  synth_finish(out, 0.45f);
  return out;
}

sound make_intro() {
  // A rising arpeggio in A major over a soft chord, the notes placed across the stereo field.
  sound out = stereo(RATE, 2.8f);
  const float notes[] = {220, 277.2f, 329.6f, 440, 554.4f, 659.3f, 880};
  for (int c = 0; c < 2; c++) {
    track& s = out[c];
    for (int i = 0; i < 7; i++) {
      // Seven notes spread pan from 0 to 1. The first has gain 0.75 on track 0 and 0.35 on track
      // 1, the middle one 0.55 on both, the last the reverse of the first.
      float pan = i / 6.0f, side = c ? pan : 1 - pan;
      float gain = 0.35f + 0.4f * side;
      synth_tone(s, 0.11f * i, 1.6f, WAVE_TRIANGLE, notes[i], notes[i], {0.005f, 0, 0.35f},
                 gain * 0.5f);
      synth_tone(s, 0.11f * i, 1.2f, WAVE_SINE, notes[i] * 2, notes[i] * 2, {0.003f, 0, 0.2f},
                 gain * 0.15f);
    }
    envelope pad = {0.5f, 0.9f, 0.5f};
    // The two channels start 0.2% off pitch in opposite directions and glide to the same f, so the
    // chord begins wide and closes up.
    for (float f : {110.0f, 164.8f, 220.0f, 277.2f})
      synth_tone(s, 0.7f, 2.1f, WAVE_SAW, f * (c ? 1.002f : 0.998f), f, pad, 0.08f);
    synth_filter(s, FILTER_LOWPASS, 3500, 0.7f);
    synth_reverb(s, 0.3f, 0.82f, c);
  }
  synth_finish(out, 0.8f);
  return out;
}

sound make_debris() {
  // Loose blocks tumbling down: a rumble and knocks on either side.
  sound out = stereo(RATE, 1.4f);
  // One source, outside the channel loop, so both sides get the same knocks at the same moments.
  noise_source n = noise_make(1080);
  for (int i = 0; i < 18; i++) {
    float u = noise_unit(n);
    float t = 0.02f + 0.95f * u * u, pitch = 0.7f + 0.7f * noise_unit(n);
    float pan = noise_unit(n), gain = 0.3f + 0.5f * noise_unit(n);
    // pan moves the knock across: 0 gives factors 1 and 0.3, 1 gives 0.3 and 1, so neither side
    // goes silent.
    knock(out[0], t, pitch, gain * (1 - pan * 0.7f), 1100 + i);
    knock(out[1], t, pitch, gain * (0.3f + pan * 0.7f), 1100 + i);
  }
  for (int c = 0; c < 2; c++) {
    synth_noise(out[c], 0, 1.3f, 1090 + c, FILTER_LOWPASS, 300, 120, 0.7f, {0.05f, 0.3f, 0.35f},
                0.9f);
    synth_reverb(out[c], 0.2f, 0.7f, c);
  }
  synth_finish(out, 0.85f);
  return out;
}

sound make_bounce() {
  sound out = mono(RATE, 0.16f);
  track& s = out[0];
  thud(s, 0, 270, 160, 0.025f, 1);
  burst(s, 0, 1120, FILTER_BANDPASS, 1300, 1300, 1.2f, 0.015f, 0.6f);
  synth_finish(out, 0.5f);
  return out;
}

sound make_impact() {
  sound out = mono(RATE, 0.22f);
  track& s = out[0];
  burst(s, 0, 1130, FILTER_HIGHPASS, 3000, 3000, 0.7f, 0.008f, 1);
  burst(s, 0.002f, 1131, FILTER_BANDPASS, 2500, 1500, 1.2f, 0.03f, 0.8f);
  synth_tone(s, 0.004f, 0.15f, WAVE_SINE, 3100, 1700, {0.002f, 0, 0.04f}, 0.15f);
  synth_finish(out, 0.6f);
  return out;
}

struct sound_file {
  const char* path;
  // Takes no arguments, so a maker with parameters needs a wrapper such as footstep or beep1 to be
  // listed.
  sound (*make)();
};

// Variants differ in pitch and noise.
template <int K> sound footstep() {
  return make_footstep(K);
}
template <int K> sound wade() {
  return make_wade(K);
}
sound beep1() {
  return make_beep(1320, 0.22f);
}
sound beep2() {
  return make_beep(880, 0.1f);
}

// Only sounds with a row here are written. File names count from 1 but K from 0: footstep1.wav is
// footstep<0>.
const sound_file sound_files[] = {
    {"wav/footstep1.wav", footstep<0>},
    {"wav/footstep2.wav", footstep<1>},
    {"wav/footstep3.wav", footstep<2>},
    {"wav/footstep4.wav", footstep<3>},
    {"wav/wade1.wav", wade<0>},
    {"wav/wade2.wav", wade<1>},
    {"wav/wade3.wav", wade<2>},
    {"wav/wade4.wav", wade<3>},
    {"wav/jump.wav", make_jump},
    {"wav/land.wav", make_land},
    {"wav/waterjump.wav", make_waterjump},
    {"wav/waterland.wav", make_waterland},
    {"wav/explode.wav", make_explode},
    {"wav/waterexplode.wav", make_waterexplode},
    {"wav/grenadebounce.wav", make_grenadebounce},
    {"wav/pin.wav", make_pin},
    {"wav/fallhurt.wav", make_fallhurt},
    {"wav/pickup.wav", make_pickup},
    {"wav/horn.wav", make_horn},
    {"wav/semishoot.wav", make_semishoot},
    {"wav/semireload.wav", make_semireload},
    {"wav/smgshoot.wav", make_smgshoot},
    {"wav/smgreload.wav", make_smgreload},
    {"wav/shotgunshoot.wav", make_shotgunshoot},
    {"wav/shotgunreload.wav", make_shotgunreload},
    {"wav/cock.wav", make_cock},
    {"wav/hitground.wav", make_hitground},
    {"wav/hitplayer.wav", make_hitplayer},
    {"wav/build.wav", make_build},
    {"wav/woosh.wav", make_woosh},
    {"wav/whack.wav", make_whack},
    {"wav/death.wav", make_death},
    {"wav/beep1.wav", beep1},
    {"wav/beep2.wav", beep2},
    {"wav/switch.wav", make_switch},
    {"wav/empty.wav", make_empty},
    {"wav/intro.wav", make_intro},
    {"wav/debris.wav", make_debris},
    {"wav/bounce.wav", make_bounce},
    {"wav/impact.wav", make_impact},
};

} // namespace

bool assetgen_sounds(const std::string& out_dir) {
  bool ok = true;
  // The write stands left of && so that it still runs after an earlier failure: the remaining
  // files are tried, and the result is false if one failed.
  for (const sound_file& f : sound_files)
    ok = synth_write_wav(out_dir + "/" + f.path, f.make()) && ok;
  return ok;
}
