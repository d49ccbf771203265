// renderModel: draws the vertex buffer that updateModel filled, cel shaded
// through the 1D shade ramp on texture unit 0 (indexed by each corner's light
// value) times the skin on texture unit 1, then, with OUTLINE on, edged with
// black silhouette lines. Starts from and returns to the baseline GL state.
#include <GL/gl.h>
#include <GL/glext.h>

#include "content/md2.h"
#include "render/draw.h"
#include "render/gl_state.h"
#include "ui/settings.h"

void renderModel(Md2Model* model, int skinSlot) {
    if (!model) return;
    // The lighting of the next update reads the light sprites of this front end.
    modelLightCount = &lightCount;
    modelLightX = lightX;
    modelLightY = lightY;

    // 1. The buffer, and the matrix its normals will be turned by.
    const GLsizei stride = 6 * sizeof(float);
    glVertexPointer(3, GL_FLOAT, stride, model->vertices);
    glGetFloatv(GL_MODELVIEW_MATRIX, model->modelview);
    if (!activeTextureArb || !clientActiveTextureArb || model->vertexCount <= 0) return;
    int count = model->vertexCount > MD2_MAX_VERTICES ? MD2_MAX_VERTICES : model->vertexCount;

    // 2. Front faces are culled: the mesh's outer faces wind clockwise.
    glEnable(GL_CULL_FACE);
    glEnable(spriteTransparency);
    glClear(GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    glCullFace(GL_FRONT);

    // 3. Unit 0: the shade ramp by light value. Unit 1: the skin.
    glDisable(GL_TEXTURE_2D);
    activeTextureArb(GL_TEXTURE0_ARB);
    clientActiveTextureArb(GL_TEXTURE0_ARB);
    glEnable(GL_TEXTURE_1D);
    glBindTexture(GL_TEXTURE_1D, shadeRamp);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glTexCoordPointer(1, GL_FLOAT, stride, model->vertices + 5);
    activeTextureArb(GL_TEXTURE1_ARB);
    clientActiveTextureArb(GL_TEXTURE1_ARB);
    glEnable(GL_TEXTURE_2D);
    bindTexture(skinSlot);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glTexCoordPointer(2, GL_FLOAT, stride, model->vertices + 3);

    // 4. The filled mesh, pulled towards the viewer so the outline pass can
    //    only win where nothing of the mesh lies in front.
    glEnable(GL_STENCIL_TEST);
    glEnable(GL_POLYGON_OFFSET_FILL);
    glPolygonOffset(0, -1000);
    glDrawArrays(GL_TRIANGLES, 0, count);

    // 5. Back to one texture unit.
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    clientActiveTextureArb(GL_TEXTURE0_ARB);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glDisable(GL_POLYGON_OFFSET_FILL);
    glDisable(GL_TEXTURE_2D);
    glDepthMask(GL_FALSE);
    glDepthFunc(GL_LEQUAL);
    activeTextureArb(GL_TEXTURE1_ARB);
    glDisable(GL_TEXTURE_2D);
    activeTextureArb(GL_TEXTURE0_ARB);
    glDisable(GL_TEXTURE_1D);

    // 6. The outline: the hidden side's edges, which pass the depth test only
    //    at the silhouette.
    if (settings.drawOutlines) {
        glPolygonMode(GL_FRONT, GL_LINE);
        glLineWidth(2);
        glEnable(GL_LINE_SMOOTH);
        glEnable(GL_POLYGON_SMOOTH);
        glStencilFunc(GL_ALWAYS, ~0, ~0u);
        glCullFace(GL_BACK);
        glColor3f(0, 0, 0);
        glDrawArrays(GL_TRIANGLES, 0, count);
    }

    // 7. The baseline again.
    glDisable(GL_STENCIL_TEST);
    glDisable(GL_POLYGON_SMOOTH);
    glStencilFunc(GL_ALWAYS, 1, 1);
    glDepthFunc(GL_LESS);
    glDepthMask(GL_TRUE);
    glPolygonMode(GL_FRONT, GL_FILL);
    glDepthFunc(GL_ALWAYS);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glEnable(GL_TEXTURE_2D);
    glVertexPointer(3, GL_FLOAT, stride, outlineVertices);  // the baseline vertex array
}
