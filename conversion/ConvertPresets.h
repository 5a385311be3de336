#pragma once

#include <QString>
#include <cstdint>
#include <span>

// One quality preset of the converter. The table in ConvertPresets.cpp is the only place
// where codes, containers, extensions, audio settings and list texts are written down.
struct TConvertPreset {
    std::uint8_t Code;
    const char* Container;  // value of -f: "3gp" or "3g2"
    const char* Extension;  // ".3GP" or ".3G2"
    int Channels;
    int SampleRate;
    const char* BitRate;   // value of -ab, e.g. "96k"
    const char* ListText;  // entry of the settings dialog's quality list (UTF-8)
};

// The ten presets in the order of the settings dialog's quality list.
std::span<const TConvertPreset> ConvertPresets();

// The preset for a code, or nullptr for codes without one (0, 6, 12 to 255).
const TConvertPreset* FindPreset(std::uint8_t code);

// How many list entries each carrier is offered: the 3GPP presets for docomo / SoftBank, every
// preset for au; 0 for an unknown carrier position.
int PresetCountForCarrierPosition(int carrierPosition);

// List position <-> preset code: positions 0..4 are codes 1..5, positions 5..9 codes 7..11.
// PositionOfCode returns -1 for a code without a list entry; CodeOfPosition 0 for a bad position.
int PositionOfCode(std::uint8_t code);
std::uint8_t CodeOfPosition(int position);

// The extension an output gets for a code: its preset's. A code without a preset below the last
// preset takes the extension of the next preset above it (0 that of 1, ".3GP"; 6 that of 7,
// ".3G2"); above the last preset there is none (the output path is then the folder itself).
QString ExtensionForCode(std::uint8_t code);
