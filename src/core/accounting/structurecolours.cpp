#include "core/accounting/structurecolours.h"

#include <array>

namespace accounting {
namespace {

std::array<quint32, 5> g_colours{};

constexpr std::array<quint32, 5> colourScheme{0x000000, 0x9B0000, 0x146414, 0x00009B, 0x787800};

} // namespace

quint32 structureColour(int level)
{
    return level >= 0 && level < int(g_colours.size()) ? g_colours[size_t(level)] : 0;
}

void setFarbeStruktur(int scheme)
{
    if (scheme == 0)
        g_colours.fill(0);
    else if (scheme == 1)
        g_colours = colourScheme;
}

} // namespace accounting
