#include "content/md2.h"
// not built yet
char lastAnimationName[32];
Md2Model::Md2Model() : currentFrame(0), loaded(0) {}
bool loadModelFile(const char*, Md2Model*) { return false; }
bool readMd2(Md2Model*, const char*) { return false; }
bool setAnimation(Md2Model*, const char*) { return false; }
bool isAnimation(Md2Model*, const char*) { return false; }
void updateModel(Md2Model*, float, float, float) {}
