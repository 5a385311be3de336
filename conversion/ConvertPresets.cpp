#include "conversion/ConvertPresets.h"

#include <array>

namespace {

constexpr std::array<TConvertPreset, 10> Presets{{
    {1, "3gp", ".3GP", 2, 44100, "96k", "[ 3GPP ]最高音質"},
    {2, "3gp", ".3GP", 2, 24000, "80k", "[ 3GPP ]高音質"},
    {3, "3gp", ".3GP", 1, 16000, "64k", "[ 3GPP ]標準音質"},
    {4, "3gp", ".3GP", 1, 16000, "32k", "[ 3GPP ]低音質"},
    {5, "3gp", ".3GP", 1, 16000, "16k", "[ 3GPP ]最低音質"},
    {7, "3g2", ".3G2", 2, 44100, "96k", "[ 3GPP2 ]最高音質"},
    {8, "3g2", ".3G2", 2, 24000, "80k", "[ 3GPP2 ]高音質"},
    {9, "3g2", ".3G2", 1, 16000, "64k", "[ 3GPP2 ]標準音質"},
    {10, "3g2", ".3G2", 1, 16000, "32k", "[ 3GPP2 ]低音質"},
    {11, "3g2", ".3G2", 1, 16000, "16k", "[ 3GPP2 ]最低音質"},
}};

}  // namespace

std::span<const TConvertPreset> ConvertPresets() {
    return Presets;
}

const TConvertPreset* FindPreset(std::uint8_t code) {
    for (const auto& preset : Presets)
        if (preset.Code == code) return &preset;
    return nullptr;
}

int PresetCountForCarrierPosition(int carrierPosition) {
    switch (carrierPosition) {
        case 0:
            return 5;
        case 1:
            return static_cast<int>(Presets.size());
        default:
            return 0;
    }
}

int PositionOfCode(std::uint8_t code) {
    for (size_t i = 0; i < Presets.size(); ++i)
        if (Presets[i].Code == code) return static_cast<int>(i);
    return -1;
}

std::uint8_t CodeOfPosition(int position) {
    if (position < 0 || position >= static_cast<int>(Presets.size())) return 0;
    return Presets[static_cast<size_t>(position)].Code;
}

QString ExtensionForCode(std::uint8_t code) {
    if (code <= 5) return QStringLiteral(".3GP");
    if (code <= 11) return QStringLiteral(".3G2");
    return QString();
}
