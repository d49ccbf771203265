/*
 * Defines the three fighter records and the match-state globals declared in player.h, with their
 * opening values; resetPlay sets some of them again at each match start.
 */
#include "match/player.h"

Player players[3];

int32_t gameMode = 0;
int32_t fragLimit = 7;
uint8_t matchOver = 0;
int32_t flagHolder = 0;
float flagX = 0, flagY = 0;
int32_t warmup = 60;
uint8_t transitionEnabled = 1;
int32_t levelChangeFrames = 0;
int32_t levelChangeDirection = 0;
int32_t currentLevel = 0;
uint8_t selectingCharacters = 0;
uint8_t paused = 1;
uint8_t gameRunning = 1;
int32_t otherIndex = 2;
uint8_t grabEnabled = 1;
