// The fighter record and the match state around it.
//
// Three Player records live in `players[3]`; index 0 is never used, every loop
// over fighters runs over 1 and 2. Player 1 is the left fighter at the start,
// the computer opponent when the "AI" setting is on, and the host's fighter in
// a network game. Units: world units, degrees, ticks of 1/20 s (see core/frame.h).
#pragma once
#include <cstdint>

class Md2Model;

// Remains of one earlier death: four pieces flying apart and lying on a level.
struct CorpseEntry {
    float pieceX[4], pieceY[4];
    float velX[4], velY[4];
    float angle[4];
    int32_t level;
};

enum MoveState : int32_t {
    STATE_FREE = 1,         // flying, idle
    STATE_CHARGE_BALL = 2,  // charging a ki ball (attack1 held)
    STATE_POWER_UP = 3,     // powering up (ki with up)
    STATE_BEAM = 5,         // firing the Kame beam
    STATE_SPIRIT = 8,       // charging the Spirit bomb
    STATE_KNOCKED = 66,     // knocked down, tumbling
    STATE_DEAD = 666,       // dead, waiting to respawn
};

// Key binding slots, in the order of the settings file.
enum KeySlot { KEY_ATTACK1 = 0, KEY_ATTACK2, KEY_KI, KEY_UP, KEY_DOWN, KEY_LEFT, KEY_RIGHT, KEY_YELL };

// Order of beamSwitches.
enum BeamSwitch {
    SW_KAMEDRAWPARTICLE = 0, SW_KAMEROTATE, SW_KAMEDRAWBEAM, SW_KAMEDRAWSTART,
    SW_SPIRITROTATE, SW_SPIRITDRAWUPEFF, SW_KAMEDRAWTHINGIE, SW_KAMEDRAWCHARGEBALL
};

class Player {
public:
    // The whole per-frame behaviour of one fighter (match/update.cpp).
    void update(int index);

    int32_t sparkCount;
    Player* opponent;
    float kiMax;
    double trailClock;
    double kiPressTime;
    double dirPressTime;
    double prevKiPressTime;
    double prevDirPressTime;
    uint8_t grabFired;
    uint8_t grabActive;
    uint8_t peerTyping;
    float drawSize;
    float auraColour[4];
    float auraColourSsj[4];
    float auraColourSsj3[4];
    float auraColourNow[3];
    uint8_t characterChosen;
    uint8_t peerChosen;
    int32_t characterIndex;
    int32_t framesSinceShot;
    uint8_t shotPose;
    uint8_t getUpPose;
    int32_t skins[3];
    Md2Model* model;
    Md2Model* modelSsj;
    float beamStartColour[4];
    float beamColour[4];
    float beamParticleColour[4];
    float beamLightColour[4];
    float beamExplosionColour[4];
    uint8_t beamSwitches[8];
    int32_t beamBodySlot;
    int32_t beamHeadSlot;
    int32_t beamParticleSlot;
    int32_t beamExplosionSlot;
    int32_t spiritSlot;
    float spiritExplosionColour[4];
    float spiritLightColour[4];
    uint8_t drawnNormal;
    uint8_t drawnSsj;
    int32_t sendCounter;
    uint8_t inputBlocked;
    float spiritHoldTime;
    float beamHoldTime;
    float aimAngle;
    float aimHold;
    float holdTime;
    int8_t lastHitBy;  // 1 Spirit bomb, 2 beam, 3 melee, 4 ki ball, 5 crash
    uint8_t kiKeyLatch;
    float flameAngle;
    uint8_t attack1Latch;
    float overdriveTime;
    float power;
    float deadTime;
    int32_t keyKinds[8];
    uint8_t keyChars[8];
    float attackTilt;
    uint8_t vanished;
    uint8_t beamSoundLatch;
    float beamChargeRatio;
    uint8_t transformed;
    uint8_t knockedDown;
    int32_t vanishFrames;
    int32_t burnCounter;
    float kiBefore;
    int32_t debrisNext;
    int32_t bodyAngle;
    float recovery;
    float bloodSprayX, bloodSprayY;
    float tumbleSpeed;
    float tumbleAngle;
    int32_t kills;
    int32_t facing;
    float x, y;
    float opponentDistance;
    int32_t corpseCount;
    CorpseEntry corpses[50];
    float trail[40][2];  // newest last
    float spiritSize, spiritX, spiritY;
    float knockVX, knockVY;
    float targetAngle;
    float smokeClock;
    int32_t smokeNext;
    float health;
    float ki;
    float beamCharge;
    float beamX;
    int32_t state;
    int32_t sparkTimer;
    float kiBallCharge;
    uint8_t keyUp, keyDown, keyLeft, keyRight, keyAttack1, keyAttack2, keyKi;
    uint8_t spiritLaunched;
    uint8_t dashArmed[4];  // up, down, left, right
    float auraBlastPower;
    uint8_t boosted;
    float playerColour[3];
    float flickerPhase;
    float flagHealth;
    float healthBefore;
    float damageTaken;
    float blastSize;
    float hitFlashX, hitFlashY;
    float hitFlash;
    float tint[3];
    float beamBlastX, beamBlastY, beamBlastSize;
    char* name;  // 180-byte buffer from the pool
    int32_t beamBlastTime;
    float spiritBlastX, spiritBlastY, spiritBlastSize;
    int32_t spiritBlastTime;
    float auraSize;
    float auraBlast;
    float velX, velY;
    int32_t bloodNext;
    uint8_t boostSoundLatch;
    uint8_t overdrive;
    uint8_t dashLatch;
    uint8_t meleeLatch;
};

// ---- the fighters -----------------------------------------------------------
extern Player players[3];

// ---- match state (MatchState) -----------------------------------------------
extern int32_t gameMode;          // 0 deathmatch, 1 capture
extern int32_t fragLimit;         // 7; menu steps 7, 12, 17, 22, 2
extern uint8_t matchOver;
extern int32_t flagHolder;
extern float flagX, flagY;
extern int32_t warmup;            // ticks; 60
extern uint8_t transitionEnabled; // 1
extern int32_t levelChangeFrames;
extern int32_t levelChangeDirection;  // 8 left edge, 16 right edge
extern int32_t currentLevel;
extern uint8_t selectingCharacters;
extern uint8_t paused;            // 1: the menu is open
extern uint8_t gameRunning;       // 1
extern int32_t otherIndex;
extern uint8_t grabEnabled;       // 1

// Starts a match (match/reset.cpp).
void resetPlay();
