#pragma once

#include <QtGlobal>

// The text colours of the structure tree, kept for the whole run: the top
// node (level 0) and lines 1 to 4, each as 0xRRGGBB. Black until the first
// setFarbeStruktur.
namespace accounting {

quint32 structureColour(int level);
// 0 "Schwarz", 1 "Farbe"; any other scheme changes nothing.
void setFarbeStruktur(int scheme);

} // namespace accounting
