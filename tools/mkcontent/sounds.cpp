// Sounds made from tones: clicks and chimes for the interface, a voice per
// character (a sung phrase of vowel-like tones), a short loop of music per
// screen and a soft ambience per scene. Mono, 22050 samples a second.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "engine/sound/oggencoder.h"
#include "tools/mkcontent/output.h"

namespace mkcontent {
namespace {

constexpr int kRate = 22050;
constexpr float kPi = 3.14159265358979f;

// A sound being mixed, in floats.
class Track {
 public:
  explicit Track(float seconds) : mSamples(static_cast<size_t>(seconds * kRate), 0.0f) {}

  // A tone from `start` for `length` seconds at `pitch` Hz, with a short
  // attack and an exponential decay; `harmonics` adds overtones at halving levels.
  void Tone(float start, float length, float pitch, float level, float decay = 4.0f, int harmonics = 2,
            float vibrato = 0.0f) {
    const size_t first = static_cast<size_t>(start * kRate);
    const size_t count = static_cast<size_t>(length * kRate);
    float phase = 0;
    for (size_t i = 0; i < count && first + i < mSamples.size(); ++i) {
      const float t = static_cast<float>(i) / kRate;
      const float envelope = std::min(1.0f, t * 200.0f) * std::exp(-decay * t) * std::min(1.0f, (length - t) * 50.0f);
      phase += 2 * kPi * pitch * (1.0f + vibrato * std::sin(2 * kPi * 5.0f * t)) / kRate;
      float v = 0, weight = 1;
      for (int h = 1; h <= harmonics; ++h, weight *= 0.5f) v += weight * std::sin(phase * static_cast<float>(h));
      mSamples[first + i] += level * envelope * v;
    }
  }

  // Filtered noise (a one-pole low-pass) with a fade in and out.
  void Noise(float start, float length, float level, float smoothing, TRandom* random) {
    const size_t first = static_cast<size_t>(start * kRate);
    const size_t count = static_cast<size_t>(length * kRate);
    float low = 0;
    for (size_t i = 0; i < count && first + i < mSamples.size(); ++i) {
      const float t = static_cast<float>(i) / kRate;
      const float edge = std::min({1.0f, t * 4.0f, (length - t) * 4.0f});
      low += (random->NextFloat() * 2 - 1 - low) * smoothing;
      mSamples[first + i] += level * edge * low;
    }
  }

  std::string Encode(Output* out, const std::string& path) const {
    std::vector<int16_t> pcm(mSamples.size());
    for (size_t i = 0; i < pcm.size(); ++i) pcm[i] = static_cast<int16_t>(std::clamp(mSamples[i], -1.0f, 1.0f) * 32000.0f);
    std::string bytes;
    if (!EncodeOggVorbis(pcm.data(), pcm.size(), 1, kRate, 0.2f, 1001, &bytes)) out->Problem(path + ": not encoded");
    return bytes;
  }

 private:
  std::vector<float> mSamples;
};

float Note(int semitonesFromA4) { return 440.0f * std::pow(2.0f, static_cast<float>(semitonesFromA4) / 12.0f); }

void Add(Output* out, const std::string& path, const Track& track) { out->Add(path + ".ogg", track.Encode(out, path)); }

void MakeEffects(Output* out) {
  struct Effect {
    const char* name;
    std::vector<int> notes;  // semitones from A4, one after the other
    float step;              // seconds between notes
    float length;            // of each note
    float decay;
  };
  const Effect effects[] = {
      {"click", {24}, 0.0f, 0.04f, 60.0f},           {"rollover", {19}, 0.0f, 0.05f, 40.0f},
      {"itemfound", {12, 16, 19, 24}, 0.06f, 0.3f, 8.0f}, {"correct", {7, 12}, 0.1f, 0.35f, 6.0f},
      {"incorrect", {-5, -8}, 0.15f, 0.3f, 5.0f},    {"chime", {14, 19, 26}, 0.12f, 0.8f, 3.0f},
      {"levelcomplete", {0, 4, 7, 12, 16, 19, 24}, 0.11f, 0.6f, 4.0f},
      {"hint", {12, 19, 12, 19}, 0.08f, 0.2f, 10.0f}, {"meterfull", {7, 11, 14, 19}, 0.07f, 0.3f, 6.0f},
      {"pageturn", {-12, -7}, 0.05f, 0.12f, 25.0f},  {"coin", {28, 33}, 0.05f, 0.25f, 12.0f},
      {"open", {0, 7}, 0.06f, 0.15f, 12.0f},         {"close", {7, 0}, 0.06f, 0.15f, 12.0f},
      {"type1", {31}, 0.0f, 0.03f, 80.0f},           {"type2", {29}, 0.0f, 0.03f, 80.0f},
      {"type3", {33}, 0.0f, 0.03f, 80.0f},           {"soundlogo", {-12, -5, 0, 4, 7}, 0.18f, 1.2f, 2.0f},
      // A find in a scene: it outlasts the item's spin and fade, so that the
      // scene still holds the found name when it checks its dialog cues.
      {"itemfind", {12, 16, 19, 24, 28}, 0.08f, 0.75f, 4.0f},
  };
  for (const Effect& effect : effects) {
    const float total = effect.step * static_cast<float>(effect.notes.size()) + effect.length + 0.05f;
    Track track(total);
    for (size_t i = 0; i < effect.notes.size(); ++i)
      track.Tone(effect.step * static_cast<float>(i), effect.length, Note(effect.notes[i]), 0.5f, effect.decay);
    Add(out, "sounds/" + std::string(effect.name), track);
  }
}

// A character's voice: a short phrase of vowel-like tones around its own pitch.
void MakeVoices(Output* out) {
  const int bases[] = {-12, -5, 0, 3, -9};
  for (int c = 0; c < 5; ++c) {
    TRandom random = out->RandomFor("voice" + std::to_string(c + 1));
    Track track(1.2f);
    for (int syllable = 0; syllable < 5; ++syllable) {
      const float pitch = Note(bases[c] + random.RangeInt(-3, 4));
      track.Tone(0.2f * static_cast<float>(syllable), 0.18f, pitch, 0.35f, 3.0f, 4, 0.02f);
    }
    Add(out, "voices/voice" + std::to_string(c + 1), track);
  }
}

// Music: a bass line and a melody over four bars, in a key of its own per screen.
void MakeMusic(Output* out) {
  const char* screens[] = {"menu", "map", "scene", "minigame", "storyboard", "summary"};
  const int scale[] = {0, 2, 4, 5, 7, 9, 11, 12};
  int key = -9;
  for (const char* screen : screens) {
    TRandom random = out->RandomFor(std::string("music") + screen);
    constexpr float kBeat = 0.3f;
    Track track(kBeat * 16);
    for (int beat = 0; beat < 16; ++beat) {
      const float at = kBeat * static_cast<float>(beat);
      if (beat % 4 == 0) track.Tone(at, kBeat * 4, Note(key - 12 + scale[(beat / 4) * 3 % 7]), 0.25f, 1.0f, 3);
      track.Tone(at, kBeat, Note(key + scale[random.RangeInt(0, 7)]), 0.2f, 3.0f, 2);
    }
    Add(out, "music/" + std::string(screen), track);
    key += 2;
  }
}

void MakeAmbience(Output* out) {
  for (int scene = 1; scene <= 20; ++scene) {
    TRandom random = out->RandomFor("ambient" + std::to_string(scene));
    Track track(3.0f);
    track.Noise(0, 3.0f, 0.15f, 0.02f + 0.01f * static_cast<float>(scene % 5), &random);
    track.Tone(random.NextFloat() * 2.0f, 0.6f, Note(random.RangeInt(12, 24)), 0.05f, 4.0f);
    Add(out, "ambient/ambient" + std::to_string(scene), track);
  }
}

}  // namespace

void MakeSounds(Output* out) {
  MakeEffects(out);
  MakeVoices(out);
  MakeMusic(out);
  MakeAmbience(out);
}

}  // namespace mkcontent
