// Shader stages in the package text's assembly for games that draw through a shader of their own.
#pragma once
#include <string>

namespace game_shaders {

// POSITION (v0) moved by cv_Matrices[4] into o0: registers 16..19 of cb0, the stored rows
// combined by mul, mad, mad, add (r0 is used).
inline const std::string kPositionByMatrices = R"(    mul r0.xyzw v0.yyyy cb0[17].xyzw
    mad r0.xyzw v0.xxxx cb0[16].xyzw r0.xyzw
    mad r0.xyzw v0.zzzz cb0[18].xyzw r0.xyzw
    add o0.xyzw r0.xyzw cb0[19].xyzw
)";

// A vertex stage moving POSITION by cv_Matrices[4] and passing COLOR on.
inline const std::string kMoveVertex = R"(
  vertex
   cbuffer $Globals 0 320
   uniform cv_Matrices 0 0 320 3 4 4 5
   input POSITION 0
   input COLOR 0
   dxbc
    vs_4_0
    isgn POSITION 0 0 7
    isgn COLOR 0 1 15
    osgn SV_Position 0 0 15 1
    osgn COLOR 0 1 15
    dcl_constantbuffer cb0[20]
    dcl_input v0.xyz
    dcl_input v1.xyzw
    dcl_output_siv o0.xyzw 1
    dcl_output o1.xyzw
    dcl_temps 1
)" + kPositionByMatrices + R"(    mov o1.xyzw v1.xyzw
    ret
   end
  end
)";

}  // namespace game_shaders
