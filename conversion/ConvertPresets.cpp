/*
 * Keeps the converter's presets in one constant table and answers lookups on it by code, list
 * position and carrier. A row's index is its list position, so inserting or moving a row shifts
 * what PositionOfCode and CodeOfPosition return. Compile-time checks hold the row order that the
 * carrier count and the extension lookup depend on.
 */
#include "conversion/ConvertPresets.h"

#include <algorithm>
#include <array>
#include <string_view>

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

// ExtensionForCode reads the table in code order; the carrier without 3GPP2 is offered the
// leading 3GPP presets.
static_assert(std::is_sorted(Presets.begin(), Presets.end(),
                             [](const auto& a, const auto& b) { return a.Code < b.Code; }));
static_assert(std::is_partitioned(Presets.begin(), Presets.end(), [](const auto& preset) {
    return std::string_view(preset.Container) == "3gp";
}));

bool Is3gpp(const TConvertPreset& preset) {
    // Wrapped in a string_view to compare characters; == on two plain char pointers would compare
    // addresses.
    return std::string_view(preset.Container) == "3gp";
}

}  // namespace

std::span<const TConvertPreset> ConvertPresets() {
    return Presets;
}

// The pointer leads into the static table, so it stays valid and the caller must not free it.
const TConvertPreset* FindPreset(std::uint8_t code) {
    for (const auto& preset : Presets)
        if (preset.Code == code) return &preset;
    return nullptr;
}

int PresetCountForCarrierPosition(int carrierPosition) {
    switch (carrierPosition) {
        case 0:
            // The 3GPP presets come first in the list.
            return static_cast<int>(std::count_if(Presets.begin(), Presets.end(), Is3gpp));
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
    // 0 is no preset's code, so FindPreset gives nullptr for it.
    if (position < 0 || position >= static_cast<int>(Presets.size())) return 0;
    return Presets[static_cast<size_t>(position)].Code;
}

// Takes the first row whose code is not below the given one: 6 passes 1 to 5 and stops at 7.
QString ExtensionForCode(std::uint8_t code) {
    // The table is in ascending code order.
    for (const auto& preset : Presets)
        if (preset.Code >= code) return QString::fromLatin1(preset.Extension);
    return QString();
}
