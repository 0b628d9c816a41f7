// synth: deterministic building blocks for the generated sound effects.
//
// A sound is one track per channel: float samples in -1..1 at a sample rate. Generators add
// into a track from a start time; noise comes from seeded generators, so every run writes the
// same bytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct track {
  int rate;
  std::vector<float> samples;
};

track track_make(int rate, float seconds);
float track_seconds(const track& s);

// A small xorshift generator: uniform values in -1..1.
struct noise_source {
  uint32_t state;
};
noise_source noise_make(uint32_t seed);
float noise_next(noise_source& n);
// Uniform in 0..1, for picking times and pitches.
float noise_unit(noise_source& n);

// Level over time: a linear rise over attack seconds, a flat hold, then an exponential fall
// with the decay time constant.
struct envelope {
  float attack, hold, decay;
};
float envelope_at(envelope e, float t);

enum filter_kind { FILTER_LOWPASS, FILTER_HIGHPASS, FILTER_BANDPASS };

// A two-pole filter whose frequency can be retuned per sample without losing its state.
struct biquad {
  float b0, b1, b2, a1, a2;
  float x1, x2, y1, y2;
};
void biquad_tune(biquad& f, filter_kind kind, int rate, float freq, float q);
float biquad_run(biquad& f, float x);

enum waveform { WAVE_SINE, WAVE_TRIANGLE, WAVE_SAW, WAVE_SQUARE };

// Adds a tone gliding exponentially from f0 to f1 Hz over length seconds.
void synth_tone(track& s, float start, float length, waveform w, float f0, float f1, envelope e,
                float gain);
// Adds noise through a filter whose frequency glides exponentially from f0 to f1.
void synth_noise(track& s, float start, float length, uint32_t seed, filter_kind kind, float f0,
                 float f1, float q, envelope e, float gain);

// One resonance of a struck body.
struct mode {
  float freq, decay, gain;
};
// Adds the ringing of a struck body: a decaying sine per mode, the frequencies scaled by pitch.
void synth_modes(track& s, float start, const std::vector<mode>& modes, float pitch, float gain);
// Adds a voice-like sound: a buzz gliding from f0 to f1 Hz through two formant resonances.
void synth_vowel(track& s, float start, float length, float f0, float f1, float formant1,
                 float formant2, envelope e, float gain);

// Filters the whole track.
void synth_filter(track& s, filter_kind kind, float freq, float q);
// Adds a room's reflections; variant shifts the delays so two channels decorrelate.
void synth_reverb(track& s, float mix, float room, int variant);
// Scales the channels together to the given peak and fades out their last few milliseconds.
void synth_finish(std::vector<track>& channels, float peak);

// Writes the channels as a 16-bit PCM RIFF/WAVE file; false on failure.
bool synth_write_wav(const std::string& path, const std::vector<track>& channels);
