// MD2 meshes and their animation.
#pragma once
#include <cstdint>

class Md2Model {
public:
    Md2Model();
    int32_t currentFrame;   // filled in by the model code
    uint8_t loaded;
};

extern char lastAnimationName[32];

bool loadModelFile(const char* path, Md2Model* model);
bool readMd2(Md2Model* model, const char* path);
bool setAnimation(Md2Model* model, const char* name);
bool isAnimation(Md2Model* model, const char* name);
void updateModel(Md2Model* model, float x, float y, float drawSize);
