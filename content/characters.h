// Character definitions ("data/characters/char%i.lcf"), at most 20.
#pragma once
#include <cstdint>

enum { MAX_CHARACTERS = 20 };
extern int32_t characterCount;

void loadCharacters();
int loadCharacter(const char* path);
void selectCharacter(int fighter, int character);
