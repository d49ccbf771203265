// The content generator's parts; each writes its files below `dataDir`.
#pragma once
#include <string>

void generateGraphics(const std::string& dataDir);   // sprites, HUD, menu art, font
void generateLevels(const std::string& dataDir);     // levels and backdrops
void generateSounds(const std::string& dataDir);     // the twelve samples
void generateCharacters(const std::string& dataDir); // characters, skins, portraits, MD2 meshes
