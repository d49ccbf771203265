// Fuzzes the MD2 reader with arbitrary bytes; whatever it accepts is then
// animated through every animation it found, as the fighter update would.
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "content/md2.h"
#include "core/frame.h"
#include "tests/support/fake_seam.h"
#include "ui/settings.h"

static Md2Model* model;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    installFakeSeam();
    settings.useModels = 1;
    slowFactor = 1;
    model = new Md2Model();
    std::freopen("/dev/null", "w", stdout);  // the reader's console log
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    model->clear();
    if (!readMd2Data(model, data, size, "fuzz.md2")) {
        if (model->frameCount != 0) __builtin_trap();  // a refused file leaves the model alone
        return 0;
    }
    if (model->triangleCount > MD2_MAX_TRIANGLES) __builtin_trap();
    for (int a = 0; a < model->animationCount && a < 8; a++) {
        setAnimation(model, model->animations[a].name);
        for (int i = 0; i < 4; i++) {
            advanceClock(0.03);
            updateModel(model, 0.5f, 1.0f, 1.0f);
            if (model->vertexCount != model->triangleCount * 3) __builtin_trap();
        }
    }
    if (model->animationCount == 0) updateModel(model, 0, 0, 1);
    return 0;
}
