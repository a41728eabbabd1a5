#include "Files/Function/Function_Families.h"

#include "Files/Function/Function_FontAsset.h"
#include "Files/Function/Function_GraphicsText.h"
#include "Files/Function/Function_TimeLine.h"
#include "Files/Function/Function_Window.h"
#include "Files/Javascript/JSHelpers.h"

// Not built yet: the built-ins of the families below that register nothing; each family moves to
// its own source file with its built-ins.
// Until the graphics family's table takes it, the text segment stands alone.
void InitGraphicFunctions() { Code_AddFunctions(kTextBuiltinRows.data(), kTextBuiltinRows.size()); }
void InitActionFunctions() {}
// Not built yet: the path and object names, which join the time-line names here.
void InitResourceFunctions() {
    TimeLine_RegisterFunctions();
    Code_AddFunctions(kFontAssetBuiltinRows.data(), kFontAssetBuiltinRows.size());
}
void Init3DFunctions() {}
void InitParticleFunctions() {}
void InitPhysicsFunctions() {}
void InitVertexBufferFunctions() {}
void InitShaderFunctions() {}
// The script runtime's helpers end the platform-service registration.
void InitZarvoFunctions() {
    Url_RegisterOpenFunctions();
    JS_InitHelperFunctions();
}
void InitLayerFunctions() {}
