/*
 * Builds sound effects by adding generated samples into tracks, then writes the finished tracks as
 * a WAV file. The tone, noise, mode and vowel generators go through add_region, which turns
 * seconds into sample indices, clips to the track and calls a lambda per sample; phase and filter
 * state live in locals that end with the call. Sounds may overlap, so a sum can pass 1:
 * synth_finish belongs after the last generator and before synth_write_wav, which clamps.
 * synth_filter and synth_reverb rework what the track holds when they are called, so sounds added
 * later stay dry.
 */
#include "synth.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

static const float TWO_PI = 6.28318530718f;

// The samples start at zero, which the adding generators rely on. The length is rounded to the
// nearest sample: 0.0101 s at 44100 Hz is 445.41, so 445.
track track_make(int rate, float seconds) {
  return {rate, std::vector<float>((size_t)std::lround(rate * seconds))};
}

float track_seconds(const track& s) {
  return (float)s.samples.size() / s.rate;
}

noise_source noise_make(uint32_t seed) {
  noise_source n = {seed * 2654435761u + 0x9e3779b9u};
  // Xorshift maps zero to zero, so a zero state would repeat the same value for good.
  if (!n.state)
    n.state = 1;
  return n;
}

static uint32_t noise_bits(noise_source& n) {
  n.state ^= n.state << 13;
  n.state ^= n.state >> 17;
  n.state ^= n.state << 5;
  return n.state;
}

float noise_next(noise_source& n) {
  // The top 24 bits fit a float exactly, so the result runs from -1 up to just below 1.
  return (noise_bits(n) >> 8) / 8388608.0f - 1;
}

float noise_unit(noise_source& n) {
  return (noise_bits(n) >> 8) / 16777216.0f;
}

float envelope_at(envelope e, float t) {
  if (t < 0)
    return 0;
  // With an attack of 0 this test fails at t = 0, so the division by zero is never reached.
  if (t < e.attack)
    return t / e.attack;
  // From here t counts from the end of the hold. With attack 0.01, hold 0.1 and decay 0.05, t =
  // 0.16 becomes 0.05 and the level is exp(-1), about 0.37.
  t -= e.attack + e.hold;
  return t <= 0 ? 1 : std::exp(-t / e.decay);
}

// Writes only the coefficients, already divided by a0, so biquad_run needs no a0 term. The
// frequency is held between 10 Hz and 45% of the rate: at 44100 Hz a request for 30000 becomes
// 19845. q is a divisor and must not be zero.
void biquad_tune(biquad& f, filter_kind kind, int rate, float freq, float q) {
  // The usual bilinear-transform designs.
  float w = TWO_PI * std::clamp(freq, 10.0f, rate * 0.45f) / rate;
  float cw = std::cos(w), alpha = std::sin(w) / (2 * q);
  float a0 = 1 + alpha;
  switch (kind) {
  case FILTER_LOWPASS:
    f.b0 = f.b2 = (1 - cw) / 2 / a0;
    f.b1 = (1 - cw) / a0;
    break;
  case FILTER_HIGHPASS:
    f.b0 = f.b2 = (1 + cw) / 2 / a0;
    f.b1 = -(1 + cw) / a0;
    break;
  case FILTER_BANDPASS:
    f.b0 = alpha / a0;
    f.b1 = 0;
    f.b2 = -alpha / a0;
    break;
  }
  f.a1 = -2 * cw / a0;
  f.a2 = (1 - alpha) / a0;
}

float biquad_run(biquad& f, float x) {
  float y = f.b0 * x + f.b1 * f.x1 + f.b2 * f.x2 - f.a1 * f.y1 - f.a2 * f.y2;
  // The older value has to move on before the newer one replaces it, for inputs and outputs alike.
  f.x2 = f.x1;
  f.x1 = x;
  f.y2 = f.y1;
  f.y1 = y;
  return y;
}

// Calls fn(index, seconds into the region) for each sample of [start, start + length) and adds
// what it returns, faded over the region's last 3 ms so it never ends in a click.
template <typename Fn> static void add_region(track& s, float start, float length, Fn fn) {
  // A negative start is moved to sample 0 and the region plays from its beginning; its head is not
  // cut off.
  size_t first = (size_t)std::max(0L, std::lround(start * s.rate));
  size_t count = (size_t)std::lround(length * s.rate);
  float fade = 0.003f * s.rate;
  for (size_t i = 0; i < count && first + i < s.samples.size(); i++) {
    // At 44100 Hz the fade spans 132.3 samples, so the last sample keeps about 0.8% of its level.
    float tail = std::min(1.0f, (count - i) / fade);
    s.samples[first + i] += fn(i, (float)i / s.rate) * tail;
  }
}

// Frequency of an exponential glide from f0 to f1 at t of length.
static float glide(float f0, float f1, float t, float length) {
  // Equal times give equal ratios: 200 to 800 Hz passes 400 at the halfway point. f0 must not be
  // zero, and f1 needs the same sign.
  return f0 * std::pow(f1 / f0, std::clamp(t / length, 0.0f, 1.0f));
}

static float wave_at(waveform w, float phase) {
  switch (w) {
  case WAVE_SINE:
    return std::sin(TWO_PI * phase);
  case WAVE_TRIANGLE:
    return 4 * std::fabs(phase - 0.5f) - 1;
  case WAVE_SAW:
    return 2 * phase - 1;
  case WAVE_SQUARE:
    return phase < 0.5f ? 1 : -1;
  }
  return 0;
}

void synth_tone(track& s, float start, float length, waveform w, float f0, float f1, envelope e,
                float gain) {
  // The phase is summed step by step because the frequency changes as it glides; double keeps
  // rounding from building up. Wrapping it to 0..1 gives wave_at the range it expects.
  double phase = 0;
  add_region(s, start, length, [&](size_t, float t) {
    float v = wave_at(w, (float)phase) * envelope_at(e, t) * gain;
    phase += glide(f0, f1, t, length) / s.rate;
    phase -= std::floor(phase);
    return v;
  });
}

void synth_noise(track& s, float start, float length, uint32_t seed, filter_kind kind, float f0,
                 float f1, float q, envelope e, float gain) {
  noise_source n = noise_make(seed);
  // Index 0 is a multiple of 16, so the zeroed filter gets its coefficients before its first
  // sample.
  biquad f = {};
  add_region(s, start, length, [&](size_t i, float t) {
    // Retuning every 16 samples follows the glide closely enough and keeps the cost low.
    if (i % 16 == 0)
      biquad_tune(f, kind, s.rate, glide(f0, f1, t, length), q);
    return biquad_run(f, noise_next(n)) * envelope_at(e, t) * gain;
  });
}

void synth_modes(track& s, float start, const std::vector<mode>& modes, float pitch, float gain) {
  float longest = 0;
  for (const mode& m : modes)
    longest = std::max(longest, m.decay);
  // After seven time constants the slowest mode is down to exp(-7), about 0.1%, so little is cut
  // off. An empty mode list gives length 0 and adds nothing.
  add_region(s, start, longest * 7, [&](size_t, float t) {
    float v = 0;
    for (const mode& m : modes)
      v += std::sin(TWO_PI * m.freq * pitch * t) * std::exp(-t / m.decay) * m.gain;
    // A very short rise keeps the strike from clicking.
    return v * gain * std::min(1.0f, t * 4000);
  });
}

void synth_vowel(track& s, float start, float length, float f0, float f1, float formant1,
                 float formant2, envelope e, float gain) {
  biquad a = {}, b = {};
  biquad_tune(a, FILTER_BANDPASS, s.rate, formant1, 4);
  biquad_tune(b, FILTER_BANDPASS, s.rate, formant2, 5);
  double phase = 0;
  add_region(s, start, length, [&](size_t, float t) {
    // A little vibrato makes the buzz less mechanical.
    float f = glide(f0, f1, t, length) * (1 + 0.02f * std::sin(TWO_PI * 5.5f * t));
    phase += f / s.rate;
    phase -= std::floor(phase);
    float buzz = wave_at(WAVE_SAW, (float)phase);
    return (biquad_run(a, buzz) * 1.6f + biquad_run(b, buzz)) * envelope_at(e, t) * gain;
  });
}

void synth_filter(track& s, filter_kind kind, float freq, float q) {
  biquad f = {};
  biquad_tune(f, kind, s.rate, freq, q);
  for (float& v : s.samples)
    v = biquad_run(f, v);
}

void synth_reverb(track& s, float mix, float room, int variant) {
  // Four damped feedback combs in parallel, then two all-passes in series.
  static const int comb_delays[4] = {1116, 1188, 1277, 1356};
  static const int allpass_delays[2] = {556, 441};
  // The delays are counted in samples at 44100 Hz. Scaling keeps the room the same size at other
  // rates: at 22050 Hz, 1116 becomes 558.
  float scale = s.rate / 44100.0f;
  std::vector<float> wet(s.samples.size());
  for (int c = 0; c < 4; c++) {
    std::vector<float> line((size_t)((comb_delays[c] + 23 * variant) * scale));
    float damped = 0;
    for (size_t i = 0, at = 0; i < s.samples.size(); i++, at = (at + 1) % line.size()) {
      float out = line[at];
      // Smoothing the fed-back signal makes high frequencies die sooner than low ones. It passes a
      // constant signal at full level, so room must stay below 1 for the tail to fade.
      damped = out * 0.6f + damped * 0.4f;
      line[at] = s.samples[i] + damped * room;
      wet[i] += out * 0.25f;
    }
  }
  for (int a = 0; a < 2; a++) {
    std::vector<float> line((size_t)((allpass_delays[a] + 11 * variant) * scale));
    for (size_t i = 0, at = 0; i < wet.size(); i++, at = (at + 1) % line.size()) {
      float buffered = line[at];
      // The input has to go into the line before the next statement overwrites wet[i].
      line[at] = wet[i] + buffered * 0.5f;
      wet[i] = buffered - wet[i];
    }
  }
  for (size_t i = 0; i < s.samples.size(); i++)
    s.samples[i] += wet[i] * mix;
}

void synth_finish(std::vector<track>& channels, float peak) {
  float top = 0;
  for (const track& s : channels)
    for (float v : s.samples)
      top = std::max(top, std::fabs(v));
  // One scale for all channels keeps their balance: a top of 1.8 and a peak of 0.9 halve
  // everything. Silence gets scale 0, which avoids dividing by zero.
  float scale = top > 0 ? peak / top : 0;
  for (track& s : channels) {
    size_t fade = std::min(s.samples.size(), (size_t)(s.rate * 0.01f));
    for (size_t i = 0; i < s.samples.size(); i++) {
      size_t left = s.samples.size() - i;
      s.samples[i] *= scale * (left < fade ? (float)left / fade : 1);
    }
  }
}

static void put16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back((uint8_t)v);
  out.push_back((uint8_t)(v >> 8));
}

static void put32(std::vector<uint8_t>& out, uint32_t v) {
  put16(out, v & 0xffff);
  put16(out, v >> 16);
}

bool synth_write_wav(const std::string& path, const std::vector<track>& channels) {
  if (channels.empty())
    return false;
  uint32_t frames = (uint32_t)channels[0].samples.size(), rate = (uint32_t)channels[0].rate;
  uint16_t count = (uint16_t)channels.size();
  for (const track& s : channels)
    if (s.samples.size() != frames || (uint32_t)s.rate != rate)
      return false;
  uint32_t data_size = frames * count * 2;
  std::vector<uint8_t> out;
  out.reserve(44 + data_size);
  for (char c : std::string("RIFF"))
    out.push_back((uint8_t)c);
  // The RIFF size leaves out its own first 8 bytes, hence 36 of the 44 header bytes plus the data.
  put32(out, 36 + data_size);
  for (char c : std::string("WAVEfmt "))
    out.push_back((uint8_t)c);
  put32(out, 16);
  put16(out, 1); // PCM
  put16(out, count);
  put32(out, rate);
  put32(out, rate * count * 2);
  put16(out, count * 2);
  put16(out, 16);
  for (char c : std::string("data"))
    out.push_back((uint8_t)c);
  put32(out, data_size);
  // Samples are interleaved, one per channel in each frame. Clamping before the conversion keeps a
  // value like 1.2 at 32767 instead of letting it wrap to a negative number.
  for (uint32_t i = 0; i < frames; i++)
    for (const track& s : channels)
      put16(out, (uint16_t)(int16_t)std::lround(std::clamp(s.samples[i], -1.0f, 1.0f) * 32767));
  FILE* f = fopen(path.c_str(), "wb");
  bool ok = f && fwrite(out.data(), 1, out.size(), f) == out.size();
  // Buffered data may fail to reach the disk only at the close, so its result counts too. fclose
  // stands first in the condition so that it runs even after a failed write.
  if (f)
    ok = fclose(f) == 0 && ok;
  if (!ok)
    fprintf(stderr, "assetgen: could not write %s\n", path.c_str());
  return ok;
}
