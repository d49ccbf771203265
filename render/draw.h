// Every drawing entry point the frame drawing calls, gathered in one place.
// Only front-end files (*_draw.cpp, *_gl.cpp) include this and implement it.
#pragma once

// ---- front-end installers: each fills its part of the seam -----------------------
void installTextureFrontEnd();   // content/textures_gl.cpp
void installTerrainFrontEnd();   // world/terrain_draw.cpp
void installSoundFrontEnd();     // content/sound_al.cpp

// ---- textures (content/textures_gl.cpp) -------------------------------------------
extern unsigned int textureNames[512];
extern unsigned int textureLists[512];
void callTextureList(int slot);          // draws the slot on the square -1..1
void bindTexture(int slot);

// ---- sprites, particles and lights (world/effects_draw.cpp) -----------------------
void drawSprite(int slot, float x, float y, float size, float angle, int mirror);
void drawBlood(int fighter, int parity);
void drawDebris();
void drawSparks();
void drawSmoke(int fighter);
void drawRisingEnergy();             // set 0, by the world pass
void drawFighterRisingEnergy();
bool risingEnergyShows();            // either kind is drawn this frame
extern int lightCount;
extern float lightX[], lightY[];

// ---- fighter effects (world/fighter_effects_draw.cpp) ------------------------------
void drawChargeMotes(int fighter);
void drawChargeShadow(int fighter);

// ---- projectiles (world/projectiles_draw.cpp) ---------------------------------------
void drawKiBalls();
void drawKiBallTrails();
void drawExplosions();

// ---- terrain (world/terrain_draw.cpp) ------------------------------------------------
void drawSmoothingTriangles();
void drawTerrainOutline(float width);

// ---- fighters (render/fighter_draw.cpp) -----------------------------------------------
class Player;
void drawFighter(Player* player, int index);
void buildFigureShapes();

// ---- models (content/md2_draw.cpp) ----------------------------------------------------
class Md2Model;
void renderModel(Md2Model* model, int skinSlot);

// ---- HUD and text (render/hud_draw.cpp) -------------------------------------------------
void drawGlyph(float x, float y, int code, float s);
void drawText(const char* text, float size);
void setTextCursor(float x, float y);
void drawPowerLevel(int fighter);
void drawHud();

// ---- menus and overlays (ui/gui_draw.cpp, ui/overlays_draw.cpp) -------------------------
void drawGuiLayer();
void drawCharacterSelect();
void drawNotice(const char* text, int value);
void drawCentredLine(const char* text);
void drawBrowser();      // ui/browser_draw.cpp
void drawOverlays();     // everything drawn over any screen, after the play field
